#pragma once

#include <QList>
#include <QStringView>
#include <QWidget>

class QLabel;

// One section of a reading page: its title and its text, both translation-table sources.
struct LegalSection {
    QStringView title;
    QStringView text;
};

// A constant reading page: the product header fixed at the top, then a scrolling column with a
// back arrow and the centred title over one card of sections.
class LegalPage : public QWidget {
    Q_OBJECT

public:
    LegalPage(QStringView title, QList<LegalSection> sections, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QStringView titleSource_;
    QList<LegalSection> sections_;
    QLabel* title_;
    QList<std::pair<QLabel*, QLabel*>> labels_;
};

// The privacy policy.
class PrivacyScreen final : public LegalPage {
    Q_OBJECT

public:
    explicit PrivacyScreen(QWidget* parent = nullptr);
};

// The terms of service.
class TosScreen final : public LegalPage {
    Q_OBJECT

public:
    explicit TosScreen(QWidget* parent = nullptr);
};
