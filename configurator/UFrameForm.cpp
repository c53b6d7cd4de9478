/*
 * Builds the shared look of the configurator's windows from plain Qt widgets: a pixel-sized form
 * font, grey plain-text labels, icons painted at run time, and the white title panel and bottom
 * button panel of the fixed-size dialogs. Build_Fixed_Dialog applies the font before it builds the
 * frame, so the frame's labels inherit that font, and then places the frame. Build_Dialog_Frame
 * sets no geometry, so a caller that uses it directly must call Place_Dialog_Frame afterwards.
 */
#include "UFrameForm.h"

#include "ULanguage.h"

#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QtMath>

namespace
{

const QColor Grey(0x80, 0x80, 0x80);
constexpr int Form_Font_Pixels = 11;
constexpr int Title_Font_Pixels = 32;
constexpr int Frame_Button_Width = 110;
constexpr int Frame_Button_Height = 28;

void Set_Text_Colour(QWidget *w, const QColor &colour)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, colour);
    w->setPalette(pal);
}

// Draws in a square of side s: a blue disc inset 6% on each side, a white dot centred at (0.5s,
// 0.28s), and a white rounded bar from 0.41s to 0.79s down. For s = 32 the disc spans 1.92 to
// 30.08.
void Draw_Information(QPainter &p, qreal s)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2a, 0x6f, 0xbd));
    p.drawEllipse(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(s * 0.5, s * 0.28), s * 0.07, s * 0.07);
    p.drawRoundedRect(QRectF(s * 0.43, s * 0.41, s * 0.14, s * 0.38), s * 0.03, s * 0.03);
}

void Draw_Options(QPainter &p, qreal s)
{
    const QPointF c(s * 0.5, s * 0.5);
    const QColor body(0x4d, 0x5b, 0x69);
    QPen tooth(body, s * 0.16, Qt::SolidLine, Qt::FlatCap);
    p.setPen(tooth);
    // Eight teeth, one every 45 degrees, are drawn as thick flat-capped strokes from radius 0.25s
    // to 0.45s. The body disc of radius 0.31s, drawn next, hides their inner ends, so each tooth
    // shows from 0.31s outward.
    for (int i = 0; i < 8; ++i) {
        qreal a = qDegreesToRadians(i * 45.0);
        p.drawLine(c + QPointF(qCos(a), qSin(a)) * s * 0.25, c + QPointF(qCos(a), qSin(a)) * s * 0.45);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawEllipse(c, s * 0.31, s * 0.31);
    p.setBrush(Qt::white);
    p.drawEllipse(c, s * 0.12, s * 0.12);
}

void Draw_Close(QPainter &p, qreal s)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xc6, 0x28, 0x28));
    p.drawEllipse(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88));
    // A power symbol: an open ring with a bar through its gap.
    QPen pen(Qt::white, s * 0.09, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QRectF ring(s * 0.29, s * 0.31, s * 0.42, s * 0.42);
    p.drawArc(ring, 120 * 16, -240 * 16);
    p.drawLine(QPointF(s * 0.5, s * 0.22), QPointF(s * 0.5, s * 0.5));
}

} // namespace

void Apply_Form_Font(QWidget *window)
{
    QFont font = window->font();
    font.setPixelSize(Form_Font_Pixels);
    window->setFont(font);
}

QLabel *Make_Label(QWidget *parent, int left, int top, Label_Look look, const QString &text)
{
    auto *label = new QLabel(parent);
    // Configuration names and language texts are shown as they are, never
    // read as markup.
    label->setTextFormat(Qt::PlainText);
    // Starts from the font the label inherits from parent. Title replaces only the pixel size,
    // Bold_Grey changes only the weight, and Grey changes nothing.
    QFont font = label->font();
    switch (look) {
    case Label_Look::Title:
        font.setPixelSize(Title_Font_Pixels);
        break;
    case Label_Look::Bold_Grey:
        font.setBold(true);
        break;
    case Label_Look::Grey:
        break;
    }
    label->setFont(font);
    Set_Text_Colour(label, Grey);
    label->move(left, top);
    Set_Label_Text(label, text);
    return label;
}

void Set_Label_Text(QLabel *label, const QString &text)
{
    label->setText(text);
    label->adjustSize();
}

QString Link_Html(const QString &url, const QString &text)
{
    // The address is normalised to its fully encoded form and then HTML-escaped, so a quote in it
    // cannot end the href attribute. The text is escaped too, so "a<b" shows as written instead of
    // being read as a tag.
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(QUrl(url).toString(QUrl::FullyEncoded).toHtmlEscaped(), text.toHtmlEscaped());
}

void Fit_Label_To_Width(QLabel *label, int room)
{
    QFont font = label->font();
    const QString text = label->text();
    // Shrinks the font one pixel at a time until the text fits or the font reaches 9 pixels. For
    // an 11-pixel font whose text needs 250 pixels in a room of 220, sizes 10 and 9 are tried. A
    // font sized in points reports pixelSize() as -1 and is never shrunk.
    while (QFontMetrics(font).horizontalAdvance(text) > room && font.pixelSize() > 9)
        font.setPixelSize(font.pixelSize() - 1);
    label->setFont(font);
    QFontMetrics metrics(font);
    // The tooltip is set only here, so a label whose text fits keeps whatever tooltip it already
    // had.
    if (metrics.horizontalAdvance(text) > room) {
        label->setText(metrics.elidedText(text, Qt::ElideMiddle, room));
        label->setToolTip(text);
    }
    label->adjustSize();
}

QIcon Draw_Icon(Icon_Kind kind, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case Icon_Kind::Information:
        Draw_Information(p, size);
        break;
    case Icon_Kind::Options:
        Draw_Options(p, size);
        break;
    case Icon_Kind::Close:
        Draw_Close(p, size);
        break;
    }
    p.end();
    return QIcon(pixmap);
}

void Center_On_Screen(QWidget *window)
{
    // Falls back to the primary screen for a window that is not yet on a screen; with no screen at
    // all, the window stays where it is.
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

TDialog_Frame Build_Dialog_Frame(QDialog *dialog)
{
    TDialog_Frame f;
    // Both panels and their children are parented to the dialog, which owns and deletes them; the
    // returned struct only points at them.
    f.P_Title = new QWidget(dialog);
    f.P_Title->setAutoFillBackground(true);
    QPalette pal = f.P_Title->palette();
    pal.setColor(QPalette::Window, Qt::white);
    f.P_Title->setPalette(pal);
    f.L_SW_Code = Make_Label(f.P_Title, 16, 4, Label_Look::Title, Q(App.App_SW_Code));
    f.L_SW_Desc = Make_Label(f.P_Title, 18, 46, Label_Look::Bold_Grey);

    f.P_Buttons = new QWidget(dialog);
    f.Btn_OK = new QPushButton(f.P_Buttons);
    f.Btn_Cancel = new QPushButton(f.P_Buttons);
    for (QPushButton *b : {f.Btn_OK, f.Btn_Cancel}) {
        b->resize(Frame_Button_Width, Frame_Button_Height);
        // Enter is handled by each dialog itself, never by a default button.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    return f;
}

void Place_Dialog_Frame(const TDialog_Frame &f, int width, int height)
{
    f.P_Title->setGeometry(0, 0, width, Title_Panel_Height);
    f.P_Buttons->setGeometry(0, height - Button_Panel_Height, width, Button_Panel_Height);
    // For a dialog 400 wide: top = (40 - 28) / 2 = 6, Cancel goes to x = 282 and OK to x = 164.
    // That leaves 8 pixels between the buttons and at the right edge; both positions are relative
    // to P_Buttons.
    const int top = (Button_Panel_Height - Frame_Button_Height) / 2;
    f.Btn_Cancel->move(width - 8 - Frame_Button_Width, top);
    f.Btn_OK->move(width - 8 - 2 * Frame_Button_Width - 8, top);
}

TDialog_Frame Build_Fixed_Dialog(QDialog *dialog, const char *object_name, int width, int height)
{
    // The font is set before the frame is built so the frame's labels inherit it; the frame is
    // then placed for the same fixed size.
    dialog->setObjectName(object_name);
    Apply_Form_Font(dialog);
    dialog->setFixedSize(width, height);
    TDialog_Frame frame = Build_Dialog_Frame(dialog);
    Place_Dialog_Frame(frame, width, height);
    return frame;
}
