#pragma once
// The look the configurator's windows share: label styles, the drawn icons of
// the icon buttons, and the frame of the small dialogs (title panel on top,
// button panel at the bottom). Geometry is absolute, in pixels.
#include <QIcon>
#include <QString>

#include <string>

class QDialog;
class QLabel;
class QPushButton;
class QWidget;

// Texts of the application state are UTF-8.
inline QString Q(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}

// The font every window uses: the geometry of the controls is laid out for it.
void Apply_Form_Font(QWidget *window);

enum class Label_Look {
    Title,     // large grey (32 pixels), the software code
    Bold_Grey, // captions and step names
    Grey,      // plain grey text
};

// A plain-text label at left, top that sizes itself to its text.
QLabel *Make_Label(QWidget *parent, int left, int top, Label_Look look, const QString &text = {});

// Sets the text and resizes the label to it, keeping its position.
void Set_Label_Text(QLabel *label, const QString &text);

// Rich text of a link label: text (shown as it is) linking to url.
QString Link_Html(const QString &url, const QString &text);

// Fits a label's text into room pixels: a smaller font down to 9 pixels, then
// the middle elided with the whole text in the tooltip. For the web address,
// whose host VELUNOR_SERVER may make long.
void Fit_Label_To_Width(QLabel *label, int room);

enum class Icon_Kind { Information, Options, Close };

// A drawn icon of size x size pixels for the icon buttons.
QIcon Draw_Icon(Icon_Kind kind, int size);

// Moves a window so that it is centred on its screen.
void Center_On_Screen(QWidget *window);

// The frame of the configuration dialogs: a title panel 69 pixels high with
// L_SW_Code (set to App_SW_Code) and L_SW_Desc, and a button panel 40 pixels
// high with Btn_OK and Btn_Cancel (110 x 28) at its right edge.
struct TDialog_Frame {
    QWidget *P_Title = nullptr;
    QLabel *L_SW_Code = nullptr;
    QLabel *L_SW_Desc = nullptr;
    QWidget *P_Buttons = nullptr;
    QPushButton *Btn_OK = nullptr;
    QPushButton *Btn_Cancel = nullptr;
};
inline constexpr int Title_Panel_Height = 69;
inline constexpr int Button_Panel_Height = 40;

TDialog_Frame Build_Dialog_Frame(QDialog *dialog);

// Places the two panels for a client area of width x height.
void Place_Dialog_Frame(const TDialog_Frame &frame, int width, int height);

// The set-up the fixed-size dialogs share: object name, the form font, the
// client size and the frame, built and placed for that size.
TDialog_Frame Build_Fixed_Dialog(QDialog *dialog, const char *object_name, int width, int height);
