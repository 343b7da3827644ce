#pragma once

#include <QCoroTask>
#include <QLabel>
#include <QPointer>

#include <functional>

// The version footer: "<product name> v<version>" in small muted text once the version name is
// known, the product name alone before that (and when it is empty). All footers share one pending
// version lookup: the first footer starts it, later ones reuse it.
class AppVersionText : public QLabel {
    Q_OBJECT

public:
    using VersionSource = std::function<QCoro::Task<QString>()>;

    explicit AppVersionText(QWidget* parent = nullptr);

    QString versionName() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
};

// The process's one version lookup, made by the composition root: the first footer starts it,
// later ones reuse it.
class AppVersionLookup final : public QObject {
    Q_OBJECT
public:
    // Where the version name comes from; none: AppInfo::versionName.
    explicit AppVersionLookup(AppVersionText::VersionSource source = {});
    Q_DISABLE_COPY_MOVE(AppVersionLookup)

    static AppVersionLookup& instance();

    void ensureStarted();
    // Empty until the lookup has finished.
    QString value() const { return finished_ ? value_ : QString(); }

signals:
    // The lookup has finished: value() holds the version from now on.
    void valueChanged();

private:
    static QCoro::Task<> run(QPointer<AppVersionLookup> self, AppVersionText::VersionSource source);

    AppVersionText::VersionSource source_;
    QString value_;
    bool started_ = false;
    bool finished_ = false;
};
