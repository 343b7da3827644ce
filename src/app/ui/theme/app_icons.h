#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QPainter;
class QRectF;

// Glyphs of the Material Icons font (shipped in assets/fonts). Screens name icons by these values
// and draw them through paint() or take a QIcon/QPixmap; no icon is drawn by hand.
enum class AppIcon : char16_t {
    accountBalanceWallet = 0xe850,
    accountCircle = 0xe853,
    add = 0xe145,
    arrowBack = 0xe5c4,
    arrowForward = 0xe5c8,
    block = 0xe14b,
    bolt = 0xea0b,
    campaign = 0xef49,
    cardGiftcard = 0xe8f6,
    check = 0xe5ca,
    checkCircle = 0xe86c,
    checklist = 0xe6b1,
    chevronLeft = 0xe5cb,
    chevronRight = 0xe5cc,
    close = 0xe5cd,
    connectedTv = 0xe998,
    contentCopy = 0xe14d,
    currencyExchange = 0xeb70,
    deleteBin = 0xe872,
    dns = 0xe875,
    email = 0xe0be,
    error = 0xe000,
    errorOutline = 0xe001,
    expandMore = 0xe5cf,
    group = 0xe7ef,
    flightTakeoff = 0xe905,
    groupAdd = 0xe7f0,
    history = 0xe889,
    home = 0xe88a,
    hub = 0xe9f4,
    inbox = 0xe156,
    info = 0xe88e,
    lan = 0xeb2f,
    language = 0xe894,
    link = 0xe157,
    localFireDepartment = 0xef55,
    localOffer = 0xe54e,
    lock = 0xe897,
    lockClock = 0xef57,
    logout = 0xe9ba,
    moreVert = 0xe5d4,
    notifications = 0xe7f4,
    ondemandVideo = 0xe63a,
    openInNew = 0xe89e,
    outbox = 0xef5f,
    payments = 0xef63,
    percent = 0xeb58,
    person = 0xe7fd,
    powerSettingsNew = 0xe8ac,
    publicGlobe = 0xe80b,
    qrCode = 0xef6b,
    receiptLong = 0xef6e,
    redeem = 0xe8b1,
    refresh = 0xe5d5,
    savings = 0xe2eb,
    schedule = 0xe8b5,
    router = 0xe328,
    rule = 0xf1c2,
    search = 0xe8b6,
    security = 0xe32a,
    selectAll = 0xe162,
    sell = 0xf05b,
    send = 0xe163,
    settings = 0xe8b8,
    share = 0xe80d,
    shield = 0xe9e0,
    shoppingCartCheckout = 0xeb88,
    speed = 0xe9e4,
    star = 0xe838,
    stop = 0xe047,
    storage = 0xe1db,
    supportAgent = 0xf0e2,
    swapHoriz = 0xe8d4,
    telegram = 0xea6b,
    tune = 0xe429,
    tv = 0xe333,
    verifiedUser = 0xe8e8,
    videoLibrary = 0xe04a,
    visibility = 0xe8f4,
    visibilityOff = 0xe8f5,
    vpnKey = 0xe0da,
    warning = 0xe002,
};

class AppIcons final {
public:
    AppIcons() = delete;

    // Draws the glyph centred in `rect`, as large as its shorter side.
    static void paint(QPainter& painter, const QRectF& rect, AppIcon icon, const QColor& colour);
    // The glyph on a transparent square of `size` logical pixels at `devicePixelRatio`.
    static QPixmap pixmap(AppIcon icon, int size, const QColor& colour, qreal devicePixelRatio = 1.0);
    // An icon that draws the glyph at whatever size it is asked for (disabled: at 38 % opacity).
    static QIcon icon(AppIcon icon, const QColor& colour);
    // False when the glyph font is missing (icons then draw nothing).
    static bool available();
};
