// The About window: fixed texts, size, colour, and the two clickable parts.
#include "MainWinFixture.h"

#include "UAboutForm.h"
#include "ULanguage.h"
#include "UVelunorFirmWareForm.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace
{

TEST_F(MainWin_Test, About_Shows_Its_Fixed_Texts_And_Opens_The_Home_Page)
{
    // The server address is set before the window starts; Label4 must show it, and both clicks
    // below must open a URL built from it.
    setenv("VELUNOR_SERVER", "127.0.0.1:8123", 1);
    auto w = Start_Window();
    // The About window has no texts from the table.
    App.Lang_Strings.assign(App.Lang_Strings.size(), "X");
    w->Change_Language();

    On_Modal about([&](QDialog *) {
        TFAbout *a = w->FAbout;
        EXPECT_EQ(a->windowTitle(), "About...");
        EXPECT_EQ(a->size(), QSize(406, 148));
        const std::pair<QLabel *, const char *> texts[] = {
            {a->Label1, "Software Velunor "}, {a->Label2, "M-Bus Slave / Serial - Converter"},
            {a->Label6, "Software Code : "},  {a->Label9, "RT40915"},
            {a->Label3, "Version :"},         {a->Label10, "1.101"},
            {a->Label8, "Document Code :"},   {a->Label12, "DC40915"},
        };
        for (auto &[label, text] : texts) {
            EXPECT_EQ(label->text(), text);
            // Each fixed label must have the dark grey text colour and lie fully inside the
            // window; the text is streamed so a failure names the label.
            EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0x33, 0x33, 0x33)) << text;
            EXPECT_TRUE(a->rect().contains(label->geometry())) << text;
        }
        EXPECT_EQ(a->Label4->text(), "127.0.0.1:8123");
        EXPECT_EQ(a->Image2->size(), QSize(81, 81));
        EXPECT_FALSE(a->Image2->pixmap().isNull());

        // Each of these two clicks opens the home page once, so two URLs are expected afterwards;
        // the OK button then closes the dialog normally.
        QTest::mouseClick(a->Label4, Qt::LeftButton);
        QTest::mouseClick(a->Image2, Qt::LeftButton);
        a->LbButton1->click();
    });
    w->Btn_Info->click();
    ASSERT_TRUE(about.ran());
    EXPECT_FALSE(about.forced_close()) << "OK closes the window";
    ASSERT_EQ(opened_urls.size(), 2u);
    for (const QUrl &url : opened_urls)
        EXPECT_EQ(url.toString(), "http://127.0.0.1:8123/HOME/default.asp?frompg=RT40915");
}

} // namespace
