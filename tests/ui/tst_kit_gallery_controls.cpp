// Renders the kit's controls (top bars, dialogs, buttons, switches, check boxes, progress, the
// drop-down) and the theme's tokens in each of their states, in Chinese and in English, to PNG
// files under the build's gallery-controls folder for people to look at.

#include "l10n/app_localizations.h"
#include "l10n/locale_controller.h"
#include "support/gallery.h"
#include "support/gallery_test.h"
#include "support/test_helpers.h"
#include "ui/kit/focus_highlight.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/tv_field.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_spacing.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/brand_background.h"
#include "ui/widgets/check_box.h"
#include "ui/widgets/counter_label.h"
#include "ui/widgets/dialog_frame.h"
#include "ui/widgets/drop_down.h"
#include "ui/widgets/icon_button.h"
#include "ui/widgets/progress_bar.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/toggle_switch.h"
#include "ui/widgets/top_bar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

using tst::Gallery;
using tst::sample;

namespace {

using TS = AppTheme::TextStyle;

// Returns a new widget without a parent that holds the given widgets side by side; adding them to
// its layout makes them its children, so whoever takes the row takes them too. A widget already
// placed elsewhere would be pulled out of its old place.
QWidget* row(std::initializer_list<QWidget*> widgets, int spacing = Spacing::md)
{
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    // Without this the style's default margins would push the widgets in from the row's edge and
    // make nested rows uneven.
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (QWidget* x : widgets)
        l->addWidget(x);
    // The stretch takes all spare width, so the widgets stay packed at the left instead of being
    // spread over the picture.
    l->addStretch(1);
    return w;
}

} // namespace

// One test function does all the work and runs once for each language row. Every block inside it
// builds its own widgets, puts them in the state to be shown and saves a named picture, so a block
// can be changed or moved without touching the others.
class TestKitGalleryControls : public tst::GalleryTest {
    Q_OBJECT

public:
    // QUORVI_GALLERY_DIR has to be defined by the build as a quoted string, because QStringLiteral
    // accepts nothing but a literal.
    TestKitGalleryControls()
        : GalleryTest(QStringLiteral(QUORVI_GALLERY_DIR))
    {
    }

private slots:
    // Qt Test pairs the two slots by name: the function ending in _data fills the table for the
    // one without the suffix. Rename them together, or gallery() runs without its rows.
    void gallery_data();
    void gallery();
};

void TestKitGalleryControls::gallery_data()
{
    // The rows must come with a QString column called "code", which gallery() fetches.
    Gallery::addLanguageRows();
}

void TestKitGalleryControls::gallery()
{
    QFETCH(QString, code);
    // Has to come before the first widget: sample() is given both texts while the widgets are
    // built, and the labels keep what they got then.
    Gallery::setLanguage(code);
    // The highlight is one shared instance that outlives a test row, so the mode is set anew here
    // and every row starts from the same one.
    FocusHighlight::instance().setMode(FocusHighlight::Mode::pointer);

    // Theme tokens: state colours, spacing steps, the fixed-pitch face, a counter, passwords.
    {
        auto* sheet = new QWidget;
        auto* col = new QVBoxLayout(sheet);
        col->setSpacing(Spacing::md);
        auto* states = new QWidget;
        auto* grid = new QHBoxLayout(states);
        grid->setContentsMargins(0, 0, 0, 0);
        // Each entry holds a fill colour and its caption in both languages; a new token needs just
        // a new entry, as the loop below builds the swatch.
        const struct {
            QColor colour;
            const char* zh;
            const char* en;
        } tokens[] = {{Theme::success, "已到账", "Credited"}, {Theme::warning, "待支付", "Pending"},
            {Theme::danger, "已拒绝", "Rejected"}, {Theme::successContainer, "成功背景", "Success bg"},
            {Theme::dangerContainer, "错误背景", "Error bg"}, {Theme::neutralContainer, "普通背景", "Normal bg"}};
        for (const auto& t : tokens) {
            auto* cell = new QWidget;
            auto* cl = new QVBoxLayout(cell);
            cl->setContentsMargins(0, 0, 0, 0);
            cl->setSpacing(Spacing::xs);
            // The caption colour follows the fill so that it stays readable. lightness() runs from
            // 0 to 255: a fill of (90, 30, 30) gives (90 + 30) / 2 = 60, not above 100, and gets
            // Theme::text, while a brighter fill gets Theme::surface.
            auto* sw = new StyledLabel(
                TS::labelMedium, sample(t.zh, t.en), t.colour.lightness() > 100 ? Theme::surface : Theme::text);
            sw->setAlignment(Qt::AlignCenter);
            sw->setFixedSize(84, 36);
            // A child widget doesn't paint its palette's Window colour by itself; without this
            // flag the fill set below would not show.
            sw->setAutoFillBackground(true);
            // The palette is copied, changed and set back, so the other roles, such as the text
            // colour, keep the label's values.
            QPalette p = sw->palette();
            p.setColor(QPalette::Window, t.colour);
            sw->setPalette(p);
            cl->addWidget(sw);
            grid->addWidget(cell);
        }
        grid->addStretch(1);
        col->addWidget(states);

        auto* steps = new QWidget;
        auto* sl = new QHBoxLayout(steps);
        sl->setContentsMargins(0, 0, 0, 0);
        sl->setSpacing(Spacing::sm);
        // Draws each spacing step as a bar exactly that many pixels wide and 24 high, so that the
        // steps can be compared by eye.
        for (int s : {Spacing::xxs, Spacing::xs, Spacing::sm, Spacing::md, Spacing::lg, Spacing::xl, Spacing::xxl,
                 Spacing::xxxl}) {
            auto* bar = new QWidget;
            bar->setFixedSize(s, 24);
            bar->setAutoFillBackground(true);
            QPalette p = bar->palette();
            p.setColor(QPalette::Window, Theme::gold);
            bar->setPalette(p);
            // Bars and caption are lined up on their bottom edges, whatever the height of the
            // text.
            sl->addWidget(bar, 0, Qt::AlignBottom);
        }
        sl->addSpacing(Spacing::sm);
        // The numbers are plain text, not read from Spacing: when a step changes, is added or is
        // removed, both captions must be changed by hand.
        sl->addWidget(
            new StyledLabel(TS::bodySmall, sample("间距 2 4 8 12 16 20 24 32", "Spacing 2 4 8 12 16 20 24 32")), 0,
            Qt::AlignBottom);
        sl->addStretch(1);
        col->addWidget(steps);

        auto* mono = new StyledLabel(TS::bodyMedium, QStringLiteral("ID 20481  ·  a1b2-c3d4-e5f6"), Theme::gold);
        // The font is finished on a copy and set last, replacing the one that came with the
        // label's text style. The absolute spacing adds one pixel after each character.
        QFont mf = AppFonts::monoFont(15, QFont::Bold);
        mf.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
        mono->setFont(mf);
        col->addWidget(mono);

        auto* counters = new QWidget;
        auto* cl = new QVBoxLayout(counters);
        cl->setContentsMargins(0, 0, 0, 0);
        cl->setSpacing(0);
        // Both texts have eight characters, but the first is mostly the narrow digit 1. With
        // figures of equal width the colons of the two lines stand exactly above each other; with
        // proportional figures the first line would come out shorter.
        for (const char* t : {"01:11:11", "00:48:09"}) {
            auto* c = new CounterLabel(TS::displayMedium);
            c->setText(QString::fromLatin1(t));
            c->setColour(Theme::lightGold);
            cl->addWidget(c);
        }
        col->addWidget(row({counters,
            new StyledLabel(TS::bodySmall, sample("等宽数字：两行对齐", "Tabular figures: both lines line up"))}));

        auto* field = new TvField;
        field->setLabel(sample("密码", "Password"));
        field->setLeadingIcon(AppIcon::lock);
        // In password mode the line edit draws one mask character for each typed one, so the
        // picture shows eight marks and not the text.
        field->input()->setEchoMode(QLineEdit::Password);
        field->input()->setText(QStringLiteral("hunter22"));
        col->addWidget(field);
        col->addStretch(1);
        // The sheet goes to the helper as a whole with the size of the picture; the stretch added
        // before it takes the height left over, so the parts above keep their natural spacing.
        pictures().shootUnfocused(QStringLiteral("theme-tokens"), sheet, QSize(640, 420));
    }

    // Text styles by the label factory, Chinese beside Latin.
    {
        auto* sheet = new QWidget;
        auto* col = new QVBoxLayout(sheet);
        // The name stands beside the style as text because it is drawn in the picture, where it
        // tells which line shows which style. Keep the two in step.
        const struct {
            TS style;
            const char* name;
        } styles[] = {{TS::displayLarge, "displayLarge"}, {TS::displayMedium, "displayMedium"},
            {TS::titleMedium, "titleMedium"}, {TS::appBarTitle, "appBarTitle"}, {TS::labelLarge, "labelLarge"},
            {TS::bodyLarge, "bodyLarge"}, {TS::bodyMedium, "bodyMedium"}, {TS::bodySmall, "bodySmall"}};
        // The sample mixes Chinese, Latin and digits in one line to show whether they sit well
        // together. It doesn't go through sample(), so the words are the same in both language
        // rows.
        for (const auto& s : styles)
            col->addWidget(new StyledLabel(
                s.style, QString::fromLatin1(s.name) + QStringLiteral("  节点 Node 香港 Hong Kong 01")));
        pictures().shootUnfocused(QStringLiteral("text-styles"), sheet, QSize(640, 360));
    }

    // Top bars: the default, the finance page's, a centred title, and a long title.
    {
        auto* col = new QWidget;
        auto* l = new QVBoxLayout(col);
        l->setSpacing(Spacing::lg);
        auto* plain = new TopBar(sample("账号与安全", "Account & Security"));
        // The empty lambda is a real callback that does nothing. It is there for the bar to have a
        // back action, as nothing is pressed in this gallery.
        plain->setOnBack([] {});
        l->addWidget(plain);
        auto* finance = new TopBar(sample("财务中心", "Finance Center"));
        finance->setOnBack([] {});
        finance->setBackground(Theme::page);
        finance->setTitleColour(Theme::lightGold);
        finance->setIconColour(Theme::gold);
        finance->addAction(AppIcon::refresh, sample("刷新", "Refresh"), [] {});
        l->addWidget(finance);
        auto* centred = new TopBar(sample("隐私政策", "Privacy Policy"));
        centred->setOnBack([] {});
        // With a transparent bar the background of the sheet behind it shows through.
        centred->setBackground(Qt::transparent);
        centred->setCentredTitle(true);
        l->addWidget(centred);
        // The one bar here that gets no back callback, which shows how the title sits without one.
        auto* root = new TopBar(sample("电视扫码登录", "TV Sign-in"));
        root->addAction(AppIcon::info, sample("关于", "About"), [] {});
        // Given {} and not an empty lambda, so this action has no callback at all, unlike the info
        // action beside it.
        root->addAction(AppIcon::close, sample("关闭", "Close"), {});
        l->addWidget(root);
        // The tightest case: a long title has to share the 480 pixels with a back callback and an
        // action, which shows how the bar treats text that lacks room.
        auto* longTitle = new TopBar(sample("推广中心 · 提现记录与佣金转入余额明细",
            "Promotion Center · Withdrawals and commission transfers to the balance"));
        longTitle->setOnBack([] {});
        longTitle->addAction(AppIcon::refresh, sample("刷新", "Refresh"), [] {});
        l->addWidget(longTitle);
        pictures().shootUnfocused(QStringLiteral("topbar-variants"), col, QSize(480, 420));
    }

    // Buttons: the three kinds, with icons, bordered, without action, busy.
    {
        auto* col = new QWidget;
        auto* g = new QGridLayout(col);
        g->setHorizontalSpacing(Spacing::md);
        g->setVerticalSpacing(Spacing::md);
        // Builds one button for the grid. If live is false the button gets a default-made, empty
        // Callback, which is how a button without action is shown; std::nullopt means no icon.
        // Both branches name the Callback type because the conditional needs one common type.
        auto make = [](ActionButton::Kind kind, const QString& label, std::optional<AppIcon> icon, bool live) {
            auto* b = new ActionButton(kind, label, live ? ActionButton::Callback([] {}) : ActionButton::Callback());
            b->setIcon(icon);
            return b;
        };
        using K = ActionButton::Kind;
        // In the first three grid rows the columns are primary, secondary and outlined. Row 0 has
        // plain live buttons, row 1 has icons, row 2 repeats row 0 without callbacks, so that the
        // two can be compared column by column.
        g->addWidget(make(K::primary, sample("下一步", "Next"), std::nullopt, true), 0, 0);
        g->addWidget(make(K::secondary, sample("取消", "Cancel"), std::nullopt, true), 0, 1);
        g->addWidget(make(K::outlined, sample("修改", "Change"), std::nullopt, true), 0, 2);
        auto* open = make(K::primary, sample("打开 Telegram", "Open Telegram"), AppIcon::send, true);
        open->setBordered(true);
        auto* refresh = make(K::secondary, sample("刷新二维码", "Refresh QR code"), AppIcon::refresh, true);
        refresh->setBordered(true);
        g->addWidget(open, 1, 0);
        g->addWidget(refresh, 1, 1);
        g->addWidget(make(K::outlined, sample("绑定邮箱", "Bind email"), AppIcon::email, true), 1, 2);
        g->addWidget(make(K::primary, sample("下一步", "Next"), std::nullopt, false), 2, 0);
        g->addWidget(make(K::secondary, sample("取消", "Cancel"), std::nullopt, false), 2, 1);
        g->addWidget(make(K::outlined, sample("修改", "Change"), std::nullopt, false), 2, 2);
        // The busy button has a callback, so its look in the picture comes from the busy state and
        // not from a missing action.
        auto* busy = make(K::primary, sample("确认登录电视", "Confirm TV sign-in"), std::nullopt, true);
        busy->setBusy(true);
        g->addWidget(busy, 3, 0);
        auto* narrow = make(K::secondary, sample("在浏览器中打开支付页面", "Open the payment page in the browser"),
            AppIcon::openInNew, true);
        // Caps a button whose label is long, to show what becomes of text that doesn't fit. It
        // spans two columns so that the cap of 200 pixels and not the column sets its width, and
        // the left alignment keeps it at the cell's edge.
        narrow->setMaximumWidth(200);
        g->addWidget(narrow, 3, 1, 1, 2, Qt::AlignLeft);
        pictures().shootUnfocused(QStringLiteral("buttons-kinds"), col, QSize(760, 300));
    }
    {
        auto* b = new ActionButton(ActionButton::Kind::primary, sample("下一步", "Next"), [] {});
        b->setHeight(50);
        b->setMinimumWidth(320);
        // The button is passed twice: first as the content of the picture, then as the widget to
        // give the focus to. The canvas is larger than the button's 50 pixel height and 320 pixel
        // minimum width, which leaves room around it for the focus mark.
        pictures().shootFocused(QStringLiteral("button-primary-focused"), b, b, QSize(400, 110));
        auto* s = new ActionButton(ActionButton::Kind::secondary, sample("取消", "Cancel"), [] {});
        s->setHeight(50);
        s->setMinimumWidth(320);
        pictures().shootFocused(QStringLiteral("button-secondary-focused"), s, s, QSize(400, 110));
    }
    {
        auto* retest = new TextButton(sample("重新测速", "Re-test speed"));
        retest->setIcon(AppIcon::refresh);
        retest->setAction([] {});
        // Same text and icon as the button before it, but without setAction(), so the pair shows
        // the look with and without an action.
        auto* off = new TextButton(sample("重新测速", "Re-test speed"));
        off->setIcon(AppIcon::refresh);
        auto* back = new IconButton(AppIcon::arrowBack, sample("后退", "Back"), [] {});
        auto* gold = new IconButton(AppIcon::refresh, sample("刷新", "Refresh"), [] {});
        gold->setColour(Theme::gold);
        // No callback is passed here, which makes this the icon button without action.
        auto* dead = new IconButton(AppIcon::close, sample("关闭", "Close"));
        pictures().shootUnfocused(
            QStringLiteral("textbutton-icon-and-iconbuttons"), row({retest, off, back, gold, dead}));
        // New widgets are built because the earlier ones already belong to the row of the last
        // picture, and a widget can have only one parent.
        auto* focused = new IconButton(AppIcon::refresh, sample("刷新", "Refresh"), [] {});
        focused->setColour(Theme::gold);
        auto* tb = new TextButton(sample("重新测速", "Re-test speed"));
        tb->setIcon(AppIcon::refresh);
        tb->setAction([] {});
        // The focus goes to the icon button alone; the text button next to it stays unfocused for
        // comparison.
        pictures().shootFocused(QStringLiteral("iconbutton-focused"), row({focused, tb}), focused, QSize(320, 100));
        auto* tb2 = new TextButton(sample("重新测速", "Re-test speed"));
        tb2->setIcon(AppIcon::refresh);
        tb2->setAction([] {});
        pictures().shootFocused(QStringLiteral("textbutton-icon-focused"), row({tb2}), tb2, QSize(320, 100));
    }

    // Switches and check boxes: off, on, disabled; the small switch in its pill; focus.
    {
        auto* off = new ToggleSwitch(false);
        auto* on = new ToggleSwitch(true);
        // Being disabled is separate from being on or off, so both values are shown disabled.
        auto* dis = new ToggleSwitch(true);
        dis->setEnabled(false);
        auto* disOff = new ToggleSwitch(false);
        disOff->setEnabled(false);
        auto* small = new ToggleSwitch(true);
        small->setScale(0.85);
        auto* pill = new QWidget;
        auto* pl = new QHBoxLayout(pill);
        // The left margin is wider than the others because the text starts there, while the switch
        // on the right sits close to the pill's edge.
        pl->setContentsMargins(Spacing::md, Spacing::xs, Spacing::xs, Spacing::xs);
        pl->addWidget(new StyledLabel(TS::labelLarge, sample("动态效果", "Motion effects"), Theme::lightGold));
        pl->addWidget(small);
        pictures().shootUnfocused(QStringLiteral("switch-states"), row({off, on, disOff, dis, pill}, Spacing::lg));
        auto* f = new ToggleSwitch(true);
        pictures().shootFocused(QStringLiteral("switch-focused"), row({f}), f, QSize(200, 100));
    }
    {
        auto* unchecked = new CheckBox(sample("记住密码", "Remember password"));
        auto* checked = new CheckBox(sample("记住密码", "Remember password"), true);
        auto* dis = new CheckBox(sample("记住密码", "Remember password"), true);
        dis->setEnabled(false);
        // An empty label leaves the box by itself, the case of a caller that places its own text.
        auto* bare = new CheckBox({}, true);
        pictures().shootUnfocused(QStringLiteral("checkbox-states"), row({unchecked, checked, dis, bare}, Spacing::lg));
        auto* f = new CheckBox(sample("记住密码", "Remember password"), true);
        pictures().shootFocused(QStringLiteral("checkbox-focused"), row({f}), f, QSize(300, 100));
    }

    // Progress: spinners, the thin bar at three values, the 2 px line while loading and idle.
    {
        auto* col = new QWidget;
        auto* l = new QVBoxLayout(col);
        l->setSpacing(Spacing::lg);
        QList<QWidget*> spinners;
        int i = 0;
        // Each spinner gets a fixed phase, so the picture doesn't depend on the moment it is
        // taken. As i goes up by one for each size, 16, 24, 40 and 56 get the phases 0.15, 0.35,
        // 0.55 and 0.75.
        for (int size : {16, 24, 40, 56}) {
            auto* s = new Spinner(size);
            s->setPhaseForTesting(0.15 + 0.2 * i++);
            spinners << s;
        }
        auto* dark = new Spinner(24, Theme::surface);
        dark->setPhaseForTesting(0.4);
        // The spinner in Theme::surface needs a light ground to be seen, so it gets a gold panel
        // of its own, filled through the palette.
        auto* goldBack = new QWidget;
        goldBack->setAutoFillBackground(true);
        QPalette gp = goldBack->palette();
        gp.setColor(QPalette::Window, Theme::gold);
        goldBack->setPalette(gp);
        auto* gl = new QHBoxLayout(goldBack);
        gl->addWidget(dark);
        // The indices count on exactly four sizes in the loop above. A fifth spinner would be made
        // but never placed, and with fewer the list would be read past its end.
        l->addWidget(row({spinners[0], spinners[1], spinners[2], spinners[3], goldBack}, Spacing::xl));
        // Both ends and a value between them: an empty bar, one filled to 40 % and a full one.
        for (qreal v : {0.0, 0.4, 1.0}) {
            auto* bar = new ProgressBar;
            bar->setValue(v);
            l->addWidget(bar);
        }
        // The moving line is held at phase 0.55, for the same reason as the spinners.
        auto* line = new ProgressBar(2);
        line->setIndeterminate();
        line->setPhaseForTesting(0.55);
        l->addWidget(line);
        // Gets neither a value nor setIndeterminate(), so it shows the thin line in the state it
        // is made in.
        auto* idle = new ProgressBar(2);
        l->addWidget(idle);
        l->addWidget(new StyledLabel(TS::bodySmall,
            sample("上：0、40%、100%，加载线，空闲线", "Above: 0, 40 %, 100 %, loading line, idle line")));
        pictures().shootUnfocused(QStringLiteral("progress-spinners-bars"), col, QSize(520, 280));
    }

    // Drop-down: closed with its label, focused, and open.
    {
        // Makes a fresh drop-down for each picture. The index is set after the items because it
        // has to name one that exists: 1 is the second of the four, the quarterly period.
        auto make = [] {
            auto* d = new DropDown;
            d->setLabel(sample("订阅周期", "Subscription Period"));
            d->addItems({sample("月付", "Monthly"), sample("季付", "Quarterly"), sample("半年付", "Half-yearly"),
                sample("年付", "Yearly")});
            d->setCurrentIndex(1);
            return d;
        };
        // Has a label but no items, so there is no current entry to show.
        auto* empty = new DropDown;
        empty->setLabel(sample("订阅周期", "Subscription Period"));
        auto* col = new QWidget;
        auto* l = new QVBoxLayout(col);
        l->setSpacing(Spacing::md);
        l->addWidget(make());
        l->addWidget(empty);
        pictures().shootUnfocused(QStringLiteral("dropdown-closed"), col, QSize(400, 190));
        auto* f = make();
        pictures().shootFocused(QStringLiteral("dropdown-focused"), f, f, QSize(400, 110));

        // The open list needs a live window that stays up while two windows are grabbed, so this
        // picture is put together here. The stage lives on the stack, and the widgets in its
        // layout go with it at the end of the block.
        QWidget stage;
        stage.setAutoFillBackground(true);
        auto* sl = new QVBoxLayout(&stage);
        sl->setContentsMargins(24, 24, 24, 24);
        auto* d = make();
        sl->addWidget(d);
        sl->addStretch(1);
        stage.resize(400, 320);
        stage.show();
        // A failing QVERIFY returns from gallery() at once, so the pictures after this point are
        // not made for that language.
        QVERIFY(QTest::qWaitForWindowActive(&stage));
        d->showPopup();
        // Runs the event loop and checks again until the list is up, or fails when Qt Test's time
        // limit has passed.
        QTRY_VERIFY(d->view()->isVisible());
        Gallery::settle();
        // The list is a window of its own: put it on the stage's picture where it shows.
        QImage shot = stage.grab().toImage();
        QWidget* popup = d->view()->window();
        {
            // The inner block ends the painter before the image is saved; an image should not be
            // handed on while it is still being painted.
            QPainter p(&shot);
            // Both corners are taken in screen coordinates, and their difference is the list's
            // place within the stage. With the stage at (100, 100) and the list at (124, 170) it
            // is drawn at (24, 70).
            p.drawImage(popup->mapToGlobal(QPoint(0, 0)) - stage.mapToGlobal(QPoint(0, 0)), popup->grab().toImage());
        }
        pictures().save(QStringLiteral("dropdown-open"), shot);
        d->hidePopup();
    }

    // Dialogs over a page: plain, with a message, busy, and a speed test with a title control.
    {
        // One window serves all the dialogs of this block. Each is closed and its task awaited
        // before the next opens, so a picture holds just one dialog.
        QWidget window;
        AppLocalizations::installScope(&window);
        auto* bg = new BrandBackground(QStringLiteral("bg_main"), 0.3, &window);
        window.resize(760, 540);
        // The background is a plain child without a layout, so it doesn't follow the window's size
        // and must be given the same 760 x 540 by hand.
        bg->resize(760, 540);

        // Opens a frame over the window and returns the task that belongs to it. The transition is
        // switched off so that the dialog stands in its final place at once and can't be caught
        // half way in.
        const auto open = [&window](DialogFrame* frame) {
            OverlayOptions o = DialogFrame::options(false);
            o.transition = PageTransition::none();
            return OverlayHost::of(&window)->open(frame, o);
        };
        // Builds the same dialog three times: 0 is plain with an empty field, 1 has a code and an
        // error message, 2 has a code and is busy. A new frame each time keeps one state from
        // leaking into the next.
        for (int state = 0; state < 3; ++state) {
            auto* frame = new DialogFrame(sample("兑换礼品卡", "Redeem Gift Card"));
            frame->setTitleIcon(AppIcon::cardGiftcard);
            auto* body = new QWidget;
            auto* bl = new QVBoxLayout(body);
            bl->setContentsMargins(0, 0, 0, 0);
            bl->setSpacing(Spacing::md);
            auto* hint = new StyledLabel(TS::bodyMedium,
                sample("输入礼品卡或充值卡卡密，兑换后立即到账。",
                    "Enter a gift or top-up card code; it is credited at once."));
            hint->setWordWrap(true);
            bl->addWidget(hint);
            auto* field = new TvField;
            field->setLabel(sample("卡密", "Card code"));
            if (state > 0)
                field->input()->setText(QStringLiteral("GIFT-2048-XYZ"));
            bl->addWidget(field);
            frame->setContent(body);
            if (state == 1)
                frame->setMessage(sample("卡密无效或已被使用", "The code is invalid or already used"));
            frame->addAction(
                sample("取消", "Cancel"), DialogFrame::ActionKind::text, [] {}, true);
            frame->addAction(sample("立即兑换", "Redeem Now"), DialogFrame::ActionKind::primary, [] {});
            if (state == 2)
                frame->setBusy(true);
            auto t = open(frame);
            window.show();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            // Takes the focus to the window itself, so that no field or button in the dialog is
            // drawn as focused.
            window.setFocus();
            Gallery::settle();
            // Indexed by state, so the order must match the cases above, and another state needs
            // another name.
            const char* names[] = {"dialog-plain", "dialog-message", "dialog-busy"};
            pictures().shootWindow(QString::fromLatin1(names[state]), &window);
            // Closing comes first, as the task is waited for afterwards; waiting on a dialog that
            // is still open would hold up the test. The task is moved because await() takes it
            // over.
            frame->close();
            tst::await(std::move(t));
        }
        {
            auto* frame = new DialogFrame(sample("测速", "Speed test"));
            frame->setTitleIcon(AppIcon::speed);
            auto* retest = new TextButton(sample("重新测速", "Re-test speed"));
            retest->setIcon(AppIcon::refresh);
            frame->setTitleTrailing(retest);
            auto* body = new QWidget;
            auto* bl = new QVBoxLayout(body);
            bl->setContentsMargins(0, 0, 0, 0);
            bl->setSpacing(Spacing::sm);
            auto* bar = new ProgressBar;
            bar->setValue(0.6);
            bl->addWidget(bar);
            // The measured time is kept as text, so that the last node can show an ellipsis in
            // place of a number, in the muted colour.
            const struct {
                const char* zh;
                const char* en;
                const char* ms;
                QColor colour;
            } nodes[] = {{"香港 01", "Hong Kong 01", "48ms", Theme::success},
                {"日本 02", "Japan 02", "162ms", QColor::fromRgba(0xFFFFE18D)},
                {"美国 03", "United States 03", "…", Theme::muted}};
            for (const auto& n : nodes) {
                auto* r = new QWidget;
                auto* rl = new QHBoxLayout(r);
                rl->setContentsMargins(0, Spacing::xs, 0, Spacing::xs);
                rl->addWidget(new StyledLabel(TS::bodyLarge, sample(n.zh, n.en)));
                rl->addStretch(1);
                auto* ms = new CounterLabel(TS::labelLarge);
                // Read as UTF-8 because the ellipsis takes three bytes there; fromLatin1() would
                // turn it into three wrong characters.
                ms->setText(QString::fromUtf8(n.ms));
                ms->setColour(n.colour);
                rl->addWidget(ms);
                bl->addWidget(r);
            }
            frame->setContent(body);
            frame->addAction(sample("关闭", "Close"), DialogFrame::ActionKind::text, [] {});
            auto t = open(frame);
            // The window is already showing since the loop above, so there is no second wait for
            // it to become active.
            window.show();
            window.setFocus();
            Gallery::settle();
            pictures().shootWindow(QStringLiteral("dialog-speedtest"), &window);
            frame->close();
            tst::await(std::move(t));
        }
        {
            auto* frame = new DialogFrame(sample("存在未支付订单", "Unpaid order"));
            auto* text = new StyledLabel(TS::bodyMedium,
                sample("您有一笔未支付的订单，可以继续支付或取消后重新下单。",
                    "You have an unpaid order. Continue paying it, or cancel it and order again."));
            text->setWordWrap(true);
            // The wrapped label is the whole content here, with no container around it, unlike the
            // dialogs before.
            frame->setContent(text);
            frame->addAction(sample("取消订单", "Cancel Order"), DialogFrame::ActionKind::danger, [] {});
            frame->addAction(sample("继续支付", "Continue Payment"), DialogFrame::ActionKind::text, [] {});
            auto t = open(frame);
            window.show();
            window.setFocus();
            Gallery::settle();
            pictures().shootWindow(QStringLiteral("dialog-danger-action"), &window);
            frame->close();
            tst::await(std::move(t));
        }
    }
}

// Supplies main() with a QApplication, so this source makes a test program of its own. The moc
// file is included after the class because Q_OBJECT stands in a .cpp file, and without it the
// slots would not link.
QTEST_MAIN(TestKitGalleryControls)
#include "tst_kit_gallery_controls.moc"
