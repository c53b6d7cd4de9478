/*
 * Builds the About dialog in code at a fixed size: a drawn logo, captions on the left with their
 * values in a second column at Value_Left, an OK button, and an underlined blue web address. The
 * constructor sets only the fixed texts; FormShow fills the four values, and showEvent calls it,
 * after centring, each time the program itself shows the window. Clicks on the address label and
 * on the logo both reach Label4Click through this dialog's eventFilter.
 */
#include "UAboutForm.h"

#include "UFrameForm.h"
#include "ULanguage.h"
#include "USoftOptions.h"
#include "UWebLinkForm.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>

namespace
{

constexpr int Client_Width = 406;
constexpr int Client_Height = 148;
constexpr int Logo_Size = 81;
constexpr int Text_Left = 108;
constexpr int Value_Left = 210;
constexpr const char *Document_Code = "DC40915";
// Set as WindowText in the dialog's palette, which the labels inherit.
const QColor Text_Colour(0x33, 0x33, 0x33);

// The logo: a rounded square with a white chevron over a wave.
QPixmap Draw_Logo(int size)
{
    // Every coordinate is a fraction of size, so the drawing scales to any size; the pixmap starts
    // transparent so nothing shows outside the rounded corners.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x5f, 0x7a));
    p.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.18, s * 0.18);
    // Round caps and joins give the chevron soft ends; the same pen, thinner and lighter, draws
    // the wave.
    QPen pen(Qt::white, s * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath chevron;
    chevron.moveTo(s * 0.25, s * 0.22);
    chevron.lineTo(s * 0.5, s * 0.62);
    chevron.lineTo(s * 0.75, s * 0.22);
    p.drawPath(chevron);
    pen.setWidthF(s * 0.05);
    pen.setColor(QColor(0x9f, 0xd8, 0xe8));
    p.setPen(pen);
    QPainterPath wave;
    wave.moveTo(s * 0.2, s * 0.78);
    wave.cubicTo(s * 0.35, s * 0.68, s * 0.5, s * 0.88, s * 0.8, s * 0.76);
    p.drawPath(wave);
    p.end();
    return pixmap;
}

QLabel *Make_Text(QWidget *parent, int left, int top, const QString &text = {}, bool bold = false)
{
    auto *label = new QLabel(parent);
    // Plain text, so an angle bracket in a value is shown as it is and never read as markup.
    label->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    label->move(left, top);
    Set_Label_Text(label, text);
    return label;
}

} // namespace

TFAbout::TFAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName("FAbout");
    setWindowTitle(QStringLiteral("About..."));
    Apply_Form_Font(this);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Text_Colour);
    setPalette(pal);
    setFixedSize(Client_Width, Client_Height);

    Image2 = new QLabel(this);
    Image2->setGeometry(12, 12, Logo_Size, Logo_Size);
    // Scaled contents make the pixmap fill the label's rectangle.
    Image2->setScaledContents(true);
    Image2->setPixmap(Draw_Logo(Logo_Size));

    Label1 = Make_Text(this, Text_Left, 12, QStringLiteral("Software Velunor "), true);
    Label2 = Make_Text(this, Text_Left, 30);
    Label6 = Make_Text(this, Text_Left, 54, QStringLiteral("Software Code : "));
    Label9 = Make_Text(this, Value_Left, 54);
    Label3 = Make_Text(this, Text_Left, 70, QStringLiteral("Version :"));
    Label10 = Make_Text(this, Value_Left, 70);
    Label8 = Make_Text(this, Text_Left, 86, QStringLiteral("Document Code :"));
    Label12 = Make_Text(this, Value_Left, 86);

    LbButton1 = new QPushButton(QStringLiteral("OK"), this);
    // Placed 12 pixels from the bottom-right corner: x = 406 - 12 - 90 = 304, y = 148 - 12 - 28 =
    // 108.
    LbButton1->setGeometry(Client_Width - 12 - 90, Client_Height - 12 - 28, 90, 28);
    connect(LbButton1, &QPushButton::clicked, this, &QDialog::accept);

    // Bottom-left, 12 pixels in: y = 148 - 12 - 20 = 116.
    Label4 = Make_Text(this, 12, Client_Height - 12 - 20, Q(Web_Server_Host()));
    QFont link_font = Label4->font();
    link_font.setUnderline(true);
    Label4->setFont(link_font);
    QPalette link = Label4->palette();
    link.setColor(QPalette::WindowText, Qt::blue);
    Label4->setPalette(link);
    // The address gets the room up to 8 pixels before the button: 304 - 8 - 12 = 284 pixels.
    Fit_Label_To_Width(Label4, LbButton1->x() - 8 - Label4->x());

    for (QLabel *l : {Label4, Image2}) {
        l->setCursor(Qt::PointingHandCursor);
        // Both widgets report to this dialog's eventFilter, so a click on either opens the home
        // page.
        l->installEventFilter(this);
    }
}

void TFAbout::FormShow()
{
    Set_Label_Text(Label2, Q(App.App_SW_Desc));
    Set_Label_Text(Label9, Q(App.App_SW_Code));
    Set_Label_Text(Label10, QString::fromLatin1(Own_Version));
    Set_Label_Text(Label12, QString::fromLatin1(Document_Code));
    // Keeps the client area at 406 by 148 pixels after the labels receive their texts.
    setFixedSize(Client_Width, Client_Height);
}

void TFAbout::Label4Click()
{
    Open_Web_Link(QUrl(Q(Home_Page_Url())));
}

void TFAbout::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Shows caused by the window system, such as restoring from minimized, neither centre the
    // window again nor refill the values.
    if (event->spontaneous())
        return;
    Center_On_Screen(this);
    FormShow();
}

bool TFAbout::eventFilter(QObject *watched, QEvent *event)
{
    auto *w = qobject_cast<QWidget *>(watched);
    // Counts only a left-button release inside the widget's own rectangle, so pressing and then
    // dragging off cancels, as on a button; returning true keeps the label from handling the event
    // as well.
    if ((watched == Label4 || watched == Image2) && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton &&
        w->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
        Label4Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
