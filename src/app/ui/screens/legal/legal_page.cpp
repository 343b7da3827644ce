/*
 * Builds the privacy and terms pages from two constant tables of Chinese source strings, which one
 * shared page widget lays out. The constructor creates the labels empty and then calls
 * retranslate(), which looks up each source string and fills them; a language change runs the same
 * step again, so the widgets are built once and only their text changes. Section bodies use a
 * label that breaks and paints its own lines, and it takes its height from the same line breaking
 * that it paints with.
 */
#include "ui/screens/legal/legal_page.h"

#include "l10n/tr.h"
#include "ui/kit/flush_layout.h"
#include "ui/kit/labels.h"
#include "ui/kit/navigator.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/animated_card.h"
#include "ui/widgets/app_header.h"
#include "ui/widgets/icon_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

// The order here is the order on the page, and the position becomes the index in the object names:
// the section headed "1." is "legal-section-title-0". Each string is also the lookup key for its
// translation, so an edit here changes the key.
const LegalSection privacySections[] = {
    {u"1. 我们收集的信息",
        u"为了提供 VPN 连接服务，我们需要收集极少量的必要信息：\n• 您的账户信息（仅用于身份验证）\n• "
        u"流量使用统计（用于计算配额）\n• 连接时间戳（仅用于故障排查）\n\n我们严格遵守\"无日志\"政策，绝不会记录：\n• "
        u"您访问的网站\n• DNS 查询记录\n• 您的真实 IP 地址\n• 任何传输的数据内容"},
    {u"2. 信息使用", u"我们收集的信息仅用于：\n• 维持服务的正常运行\n• 处理客户支持请求\n• 防止服务被滥用"},
    {u"3. 数据安全",
        u"我们采用行业标准的加密技术（TLS/"
        u"AES-256）保护您的数据传输。所有的服务器均经过安全加固，确保即便在物理层面也无法被轻易入侵。"},
    {u"4. 第三方服务",
        u"本应用可能包含第三方 "
        u"SDK（如支付网关），它们可能会收集必要的设备信息以完成交易。我们不会主动向任何第三方出售您的个人信息。"},
    {u"5. 政策更新",
        u"我们可能会不时更新本隐私政策。重大变更将会通过应用内通知告知您。继续使用本服务即表示您同意受修订后的隐私政策"
        u"约束。"},
};

const LegalSection tosSections[] = {
    {u"1. 接受条款",
        u"欢迎使用 "
        u"曜禾云加速。通过下载、安装或使用本应用，即表示您同意遵守以下服务条款。\n如果您不同意这些条款，请立即停止使用"
        u"本服务。"},
    {u"2. 服务内容",
        u"曜禾云加速 提供网络加速和加密传输服务。我们致力于提供高可用性的服务，但不保证服务永远不会中断或没有错误。"},
    {u"3. 禁止用途",
        u"您同意不使用本服务从事以下活动：\n• 违反任何适用的法律或法规\n• 发送垃圾邮件或进行网络攻击（如 DDoS）\n• "
        u"访问、上传或传播非法内容（如儿童色情、恐怖主义内容）\n• 侵犯他人的知识产权\n• "
        u"对本服务进行逆向工程或破解\n\n一旦发现违规行为，我们将立即终止您的账户且不予退款。"},
    {u"4. 免责声明",
        u"本服务按\"现状\"提供。在法律允许的最大范围内，我们不承担因使用本服务而导致的任何直接、间接或附带的损失责任"
        u"。"},
    {u"5. 退款政策", u"具体的退款政策请参考您的购买凭证或联系客服处理。通常情况下，虚拟商品一旦使用将不支持退款。"},
};

// Wrapped plain text whose lines stand 1.6 times the font size apart, which QLabel cannot do by
// itself; text() stays the text shown.
class SpacedText final : public QLabel {
public:
    SpacedText(int px, const QColor& colour)
        : px_(px)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setFont(AppFonts::font(AppFonts::body, px, QFont::Normal));
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, colour);
        setPalette(pal);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Layouts ask for a height matching the width only when the policy carries this flag.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // Rounded to whole pixels, so rows add up to an integer height: 14 px gives 22.4, hence 22,
    // and ten lines take 220.
    int lineHeight() const { return qRound(1.6 * px_); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(lines(width).size()) * lineHeight(); }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }
    QSize minimumSizeHint() const override { return {80, lineHeight()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const QFontMetricsF m(font());
        // Offset from the top of a row to its baseline, with the spare height split evenly above
        // and below. With a 22 px row, a font height of 18 and an ascent of 14, it is 2 + 14 = 16,
        // so the second baseline lies at 38.
        const qreal lead = (lineHeight() - m.height()) / 2 + m.ascent();
        const QStringList shown = lines(width());
        for (int i = 0; i < shown.size(); ++i)
            p.drawText(QPointF(0, i * lineHeight() + lead), shown[i]);
    }

private:
    // The text broken into the lines that fit `width`, one paragraph per line break.
    QStringList lines(int width) const
    {
        QStringList out;
        const QString all = text();
        for (const QString& paragraph : all.split(u'\n')) {
            // A blank line keeps a row of its own: "a\n\nb" yields three entries, the middle one
            // empty.
            if (paragraph.isEmpty()) {
                out << QString();
                continue;
            }
            QTextLayout layout(paragraph, font());
            QTextOption option;
            // Breaks between words where possible, and inside a word too long for the line, so
            // that nothing runs past the edge.
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // The width must be set before the line's length is read and before the next
                // createLine(), which continues where this line ended. At least 1 keeps a zero or
                // negative width out of the layout.
                line.setLineWidth(qMax(1, width));
                out << paragraph.mid(line.textStart(), line.textLength());
            }
            layout.endLayout();
        }
        return out;
    }

    int px_;
};

} // namespace

// The title and sections are held as string views, so their characters must outlive the page; the
// string literals passed below do.
LegalPage::LegalPage(QStringView title, QList<LegalSection> sections, QWidget* parent)
    : QWidget(parent)
    , titleSource_(title)
    , sections_(std::move(sections))
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::page);
    setPalette(pal);

    auto* outer = kit::flushColumn(this, 0);
    outer->addWidget(new AppHeader);

    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(0);

    auto* headerRow = new QHBoxLayout;
    // Without a navigator around the page, the tap does nothing.
    auto* back = new IconButton(AppIcon::arrowBack, l10n::tr(u"后退"), [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->popPage(this);
    });
    back->setObjectName(QStringLiteral("legal-back"));
    headerRow->addWidget(back);
    title_ = kit::textLabel(QString(), 20, Theme::text, QFont::Bold);
    title_->setWordWrap(true);
    title_->setObjectName(QStringLiteral("legal-title"));
    title_->setAlignment(Qt::AlignCenter);
    headerRow->addWidget(title_, 1);
    // Space opposite the back arrow, so that the button alone does not push the centred title to
    // the right.
    headerRow->addSpacing(48);
    v->addLayout(headerRow);
    v->addSpacing(24);

    auto* sectionsBox = new QWidget;
    auto* sv = kit::flushColumn(sectionsBox, 0);
    for (int i = 0; i < sections_.size(); ++i) {
        if (i > 0)
            sv->addSpacing(24);
        auto* t = kit::textLabel(QString(), 16, Theme::text, QFont::Bold);
        t->setWordWrap(true);
        t->setObjectName(QStringLiteral("legal-section-title-%1").arg(i));
        auto* body = new SpacedText(14, Theme::muted);
        body->setObjectName(QStringLiteral("legal-section-text-%1").arg(i));
        sv->addWidget(t);
        sv->addSpacing(8);
        sv->addWidget(body);
        // Kept in step with sections_: retranslate() uses one index for both lists.
        labels_.append(std::make_pair(t, body));
    }
    v->addWidget(new AnimatedCard(sectionsBox, {}, QMargins(20, 20, 20, 20)));
    v->addSpacing(40);
    v->addStretch();

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("legal-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(column);
    scroll->viewport()->setAutoFillBackground(false);
    // Must follow setWidget(), which turns the background fill on; off again, the page's own
    // colour shows through.
    column->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
    retranslate();
}

void LegalPage::changeEvent(QEvent* event)
{
    // Handles a language switch while the page exists; the event still goes on to QWidget.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void LegalPage::retranslate()
{
    title_->setText(l10n::tr(titleSource_));
    for (int i = 0; i < labels_.size(); ++i) {
        labels_[i].first->setText(l10n::tr(sections_[i].title));
        labels_[i].second->setText(l10n::tr(sections_[i].text));
    }
}

// The list copies the views, not the text, which stays in the literals.
PrivacyScreen::PrivacyScreen(QWidget* parent)
    : LegalPage(u"隐私政策", QList<LegalSection>(std::begin(privacySections), std::end(privacySections)), parent)
{
    setObjectName(QStringLiteral("privacy-screen"));
}

TosScreen::TosScreen(QWidget* parent)
    : LegalPage(u"服务条款", QList<LegalSection>(std::begin(tosSections), std::end(tosSections)), parent)
{
    setObjectName(QStringLiteral("tos-screen"));
}
