// The shipped language files: each loads through the configurator's own
// loader, sets every text that English.lng sets, and every text it puts on a
// control fits that control at the designed size, measured with the
// control's own font on a main window and its dialogs.
#include "TempDir.h"
#include "UBootForm.h"
#include "UBootSerForm.h"
#include "ULanguage.h"
#include "UMessageForm.h"
#include "UNew_ProjectForm.h"
#include "UOpenConfForm.h"
#include "UParGenForm.h"
#include "USoftOptionsForm.h"
#include "UVelunorFirmWareForm.h"
#include "UVersionCheck.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStringDecoder>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>

namespace
{

namespace fs = std::filesystem;

const std::string Source_Dir = TEST_DATA_DIR "/../../LANGUAGE";
const std::string Shipped_Dir = BIN_DIR "/LANGUAGE";

struct Language {
    const char *name; // file name without ".lng"
    const char *test_name;
    QRgb cloth; // a colour the flag must show
};

const Language Languages[] = {
    {"English", "English", 0},
    {"Italiano", "Italiano", qRgb(0, 140, 69)},
    {"Deutsch", "Deutsch", qRgb(255, 206, 0)},
    {"Français", "Francais", qRgb(0, 35, 149)},
    {"Español", "Espanol", qRgb(241, 191, 0)},
};

void PrintTo(const Language &l, std::ostream *os)
{
    *os << l.name;
}

bool Is_English(const Language &l)
{
    return std::string_view(l.name) == "English";
}

std::string Lng_Path(const Language &l)
{
    return Shipped_Dir + "/" + l.name + ".lng";
}

// The STR numbers of a language file in file order, read here on their own
// terms so that a loader fault is not mirrored.
std::vector<int> Str_Numbers(const std::string &bytes)
{
    std::vector<int> numbers;
    std::istringstream in(bytes);
    static const std::regex line_rx(R"(^(?:\xEF\xBB\xBF)?STR(\d+) = .*)");
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (std::regex_match(line, m, line_rx))
            numbers.push_back(std::stoi(m[1]));
    }
    return numbers;
}

bool Blank(char c)
{
    return c == ' ';
}

class Translation_Test : public ::testing::TestWithParam<Language>
{
  protected:
    Translation_Test() : message_recorder_([this](QWidget *, const QString &text) { messages << text; })
    {
        Reset_App_State();
        if (const char *old = std::getenv("VELUNOR_SERVER"))
            old_server_ = old;
        // Nothing listens on port 1: no check can reach a web server.
        setenv("VELUNOR_SERVER", "127.0.0.1:1", 1);
        fs::copy(Shipped_Dir, dir.file("LANGUAGE"));
    }
    ~Translation_Test() override
    {
        if (old_server_)
            setenv("VELUNOR_SERVER", old_server_->c_str(), 1);
        else
            unsetenv("VELUNOR_SERVER");
        Reset_App_State();
    }

    // A main window started on the test's folder with language (and, when
    // given, the configuration conf) stored as at the last close.
    std::unique_ptr<TFVelunorFirmWare> Start_Window(const std::string &language, const std::string &conf = "")
    {
        Reset_App_State();
        App.Program_Dir = dir.path();
        App.Language_Name = language;
        App.Active_Conf_Name = conf;
        if (!conf.empty())
            fs::create_directories(dir.file("PROJECTS/" + conf));
        Save_Setting();
        auto w = std::make_unique<TFVelunorFirmWare>(dir.path());
        w->Version_Check = [this] { return newer_version.load(); };
        return w;
    }

    TempDir dir;
    QStringList messages;
    // Answer of the version check stand-in, read on the check's own thread.
    std::atomic<bool> newer_version = true;

  private:
    Scoped_Message_Shower message_recorder_;
    std::optional<std::string> old_server_;
};

TEST_P(Translation_Test, File_Sets_Every_Text_That_English_Sets)
{
    const Language &l = GetParam();
    const std::string bytes = Read_All(Lng_Path(l));
    ASSERT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF") << l.name << ".lng has no UTF-8 byte-order mark";
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(QByteArray::fromStdString(bytes));
    EXPECT_FALSE(utf8.hasError()) << l.name << ".lng is not valid UTF-8";
    EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));

    const std::vector<int> english = Str_Numbers(Read_All(Shipped_Dir + "/English.lng"));
    ASSERT_GT(english.size(), 100u);
    EXPECT_EQ(Str_Numbers(bytes), english) << l.name << ".lng lists other entries, or in another order";

    // Whatever the file does not set stays empty.
    Load_Default_Texts();
    for (std::string &s : App.Lang_Strings)
        s.clear();
    ASSERT_TRUE(Load_Lng_File(Lng_Path(l)));
    int untranslated = 0;
    for (int i : english) {
        SCOPED_TRACE(testing::Message() << l.name << " STR" << i);
        const std::string &got = App.Lang_Strings.at(static_cast<size_t>(i));
        const std::string english_text = Default_Lang_Text(i);
        EXPECT_FALSE(got.empty());
        EXPECT_NE(got, " ") << "set as a spare entry";
        EXPECT_EQ(QString::fromStdString(got).indexOf(QChar::ReplacementCharacter), -1) << got;
        // Texts that are joined to others keep the blanks at their joins.
        if (Blank(english_text.front())) {
            EXPECT_TRUE(!got.empty() && Blank(got.front())) << "'" << got << "' lost its leading blank";
        }
        if (Blank(english_text.back())) {
            EXPECT_TRUE(!got.empty() && Blank(got.back())) << "'" << got << "' lost its trailing blank";
        }
        if (Is_English(l)) {
            EXPECT_EQ(got, english_text) << "English.lng differs from the built-in text";
        }
        untranslated += got == english_text;
    }
    if (!Is_English(l)) {
        EXPECT_LT(untranslated * 4, static_cast<int>(english.size())) << l.name << ".lng is mostly English";
    }
}

TEST_P(Translation_Test, Build_Ships_The_File_And_A_Flag_That_Shows_On_Its_Background)
{
    const Language &l = GetParam();
    const std::string flag = std::string(Is_English(l) ? "DefaultFlag" : l.name) + ".bmp";
    for (const std::string &name : {std::string(l.name) + ".lng", flag}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(Source_Dir + "/" + name));
        EXPECT_EQ(Read_All(Shipped_Dir + "/" + name), Read_All(Source_Dir + "/" + name))
            << "build/bin/LANGUAGE does not hold the current " << name;
    }
    const QImage image(QString::fromStdString(Shipped_Dir + "/" + flag));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(48, 36));
    // The bottom-left pixel is the colour the language page makes transparent:
    // it must lie only in the margin, never inside the flag.
    const QRgb background = image.pixel(0, image.height() - 1);
    for (int y = 4; y < 27; ++y)
        for (int x = 8; x < 43; ++x)
            ASSERT_NE(image.pixel(x, y), background) << "hole in the flag at " << x << "," << y;
    if (!Is_English(l)) {
        // A colour of its own stripes, on one of the three bands.
        const bool shows = image.pixel(10, 15) == l.cloth || image.pixel(25, 8) == l.cloth ||
                           image.pixel(25, 15) == l.cloth || image.pixel(25, 24) == l.cloth;
        EXPECT_TRUE(shows) << flag << " does not show its colours";
    }
}

// ---- Fitting -------------------------------------------------------------------

// One text on one control, in one view of a window.
struct Placed_Text {
    QString what;   // window / control / text, for the report
    int needed = 0; // pixels the text needs
    int available = 0;
    QRect rect;        // where the control (or group title) lies in its parent
    QRect parent_rect; // the parent's own rectangle
    // Visible siblings it overlaps and that hold it: key and description.
    std::map<std::string, QString> overlaps;
    std::map<std::string, QString> contained;
};
using View = std::map<std::string, Placed_Text>;

QString Describe(const QWidget *w)
{
    QString name = w->objectName();
    return QString::fromLatin1(w->metaObject()->className()) + (name.isEmpty() ? QString() : " " + name);
}

// A neighbour named by its text where it has one.
QString Describe_With_Text(const QWidget *w)
{
    QString text;
    if (auto *label = qobject_cast<const QLabel *>(w))
        text = label->text();
    else if (auto *button = qobject_cast<const QAbstractButton *>(w))
        text = button->text();
    return text.isEmpty() ? Describe(w) : Describe(w) + " \"" + text + "\"";
}

// Key of a widget: the indexes of it and its ancestors among their parent's
// child widgets, so that the same control in another window instance (built
// in the same order) has the same key.
std::string Key_Of(const QWidget *w, const QWidget *top)
{
    std::vector<int> path;
    for (; w && w != top; w = w->parentWidget()) {
        int index = 0;
        for (const QObject *c : w->parentWidget()->children()) {
            if (c == w)
                break;
            index += c->isWidgetType();
        }
        path.insert(path.begin(), index);
    }
    std::string key;
    for (int index : path)
        key += '/' + std::to_string(index);
    return key;
}

// The visible siblings of w that it overlaps or lies in.
void Neighbours(const QWidget *w, const QWidget *top, Placed_Text &p)
{
    const QRect rect = w->geometry();
    for (const QObject *o : w->parentWidget()->children()) {
        const auto *s = qobject_cast<const QWidget *>(o);
        if (!s || s == w || !s->isVisibleTo(top))
            continue;
        if (s->geometry().contains(rect))
            p.contained[Key_Of(s, top)] = Describe_With_Text(s);
        else if (s->geometry().intersects(rect))
            p.overlaps[Key_Of(s, top)] = Describe_With_Text(s);
    }
}

void Measure_Control(QWidget *w, const QWidget *top, const QString &window, View &view)
{
    const std::string key = Key_Of(w, top);
    auto place = [&](const QString &text, int needed, int available, const QRect &rect,
                     const QWidget *parent) {
        Placed_Text p;
        p.what = window + " / " + Describe(w) + " \"" + text + "\"";
        p.needed = needed;
        p.available = available;
        p.rect = rect;
        p.parent_rect = parent->rect();
        return p;
    };
    if (auto *label = qobject_cast<QLabel *>(w); label && !label->text().isEmpty()) {
        Placed_Text p = place(label->text(), label->sizeHint().width(), label->width(), label->geometry(),
                              label->parentWidget());
        Neighbours(w, top, p);
        view[key] = p;
    } else if (auto *button = qobject_cast<QAbstractButton *>(w); button && !button->text().isEmpty()) {
        Placed_Text p = place(button->text(), button->sizeHint().width(), button->width(), button->geometry(),
                              button->parentWidget());
        Neighbours(w, top, p);
        view[key] = p;
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = combo->isEditable();
        opt.frame = combo->hasFrame();
        opt.subControls = QStyle::SC_All;
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
        for (int i = 0; i < combo->count(); ++i)
            view[key + "#" + std::to_string(i)] =
                place(combo->itemText(i), combo->fontMetrics().horizontalAdvance(combo->itemText(i)),
                      field.width(), combo->geometry(), combo->parentWidget());
    } else if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
        QStringList texts;
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
        view[key] = place(texts.join(" | "), tabs->tabBar()->sizeHint().width(), tabs->width(),
                          tabs->geometry(), tabs->parentWidget());
    } else if (auto *group = qobject_cast<QGroupBox *>(w); group && !group->title().isEmpty()) {
        QStyleOptionGroupBox opt;
        opt.initFrom(group);
        opt.text = group->title();
        opt.lineWidth = 1;
        opt.textAlignment = group->alignment();
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect title =
            group->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, group);
        // The title's room ends at the group's edge or at the first control
        // beside it (the collapse button).
        int room_end = group->width();
        for (const QObject *o : group->children()) {
            const auto *c = qobject_cast<const QWidget *>(o);
            if (c && c->isVisibleTo(top) && c->x() >= title.left() && c->y() < title.bottom() &&
                c->geometry().bottom() > title.top())
                room_end = std::min(room_end, c->x());
        }
        Placed_Text p = place(group->title(), title.width(), room_end - title.left(), title, group);
        view[key + "#title"] = p;
    }
}

// Every text on a visible control of top, as it is shown now.
void Measure(QWidget *top, const QString &window, View &view)
{
    QApplication::processEvents();
    Measure_Control(top, top, window, view);
    for (QWidget *w : top->findChildren<QWidget *>())
        if (w->isVisibleTo(top))
            Measure_Control(w, top, window, view);
}

// The texts of every window and dialog that shows texts of the table: windows
// started in language (main window without and with a configuration, the
// new-version link shown), and one started in English whose dialogs then take
// language through Change_Language. newer is the answer of the version check.
class Views
{
  public:
    using Starter =
        std::function<std::unique_ptr<TFVelunorFirmWare>(const std::string &, const std::string &)>;

    Views(const std::string &language, const Starter &start, std::atomic<bool> &newer)
    {
        {
            auto w = start(language, "");
            // Stored, read back at start and loaded (non-ASCII names too).
            EXPECT_EQ(App.Language_Name, language);
            w->Version_Checked(true);
            Show(w.get(), "main window");
        }
        {
            auto w = start(language, "Line1");
            Show(w.get(), "main window, configuration open");
        }
        auto w = start("English", "");
        App.Language_Name = language;
        Load_Language();
        w->Change_Language();
        Show(w.get(), "main window after Change_Language");
        Show(w->FNew_Project, "New Configuration");
        Show(w->FOpenConf, "Open Configuration");
        Show(w->FParGen, "Set Communication", [&] {
            // The device with Ethernet shows all four groups.
            w->FParGen->CB_Select_Device->setCurrentIndex(1);
            EXPECT_TRUE(w->FParGen->GB_Ethernet->isVisible());
        });
        TFBootSer *s = w->FBootSer;
        for (int page : {1, 2})
            Show(s, page == 1 ? "serial update, page 1" : "serial update, page 2", [&] {
                if (s->CB_Com->count() == 0)
                    s->CB_Com->addItem("COM1");
                s->CB_Com->setCurrentIndex(0);
                if (page == 2)
                    s->Btn_Next->click();
                EXPECT_EQ(s->Btn_Update->isVisible(), page == 2);
            });
        Show(w->FBoot, "Ethernet update");

        TFSoftOptions *o = w->FSoftOptions;
        Show(o, "Software Options, language page", [&] {
            const QStringList listed = {"Deutsch", "English", "Español", "Français", "Italiano"};
            for (int n = 0; n < listed.size(); ++n) {
                EXPECT_EQ(o->L_L[n]->text(), listed[n]);
                EXPECT_TRUE(o->I_L[n]->isVisible()) << "no flag beside " << listed[n].toStdString();
            }
        });
        for (bool answer : {true, false})
            Show(o,
                 answer ? "Software Options, connection page, newer version"
                        : "Software Options, connection page, no update",
                 [&] {
                     o->PC_Options->setCurrentWidget(o->TS_Con_Options);
                     o->CB_En_Con->setChecked(true);
                     o->CB_Update->setChecked(true);
                     newer = answer;
                     o->Btn_Check_UpdateClick();
                     EXPECT_TRUE(QTest::qWaitFor([o] { return !o->Checker->Busy(); }, 30000));
                     EXPECT_TRUE(o->LL_Check_Update->isVisible());
                 });
    }

    View view;

  private:
    void Show(QWidget *window, const QString &name, const std::function<void()> &prepare = {})
    {
        window->show();
        if (prepare)
            prepare();
        View one;
        Measure(window, name, one);
        for (auto &[key, placed] : one)
            view[name.toStdString() + key] = placed;
        window->hide();
    }
};

TEST_P(Translation_Test, Every_Text_Fits_Its_Control_At_The_Designed_Size)
{
    const Language &l = GetParam();
    const Views::Starter start = [this](const std::string &language, const std::string &conf) {
        return Start_Window(language, conf);
    };
    const View english = Views("English", start, newer_version).view;
    const View shown = Views(l.name, start, newer_version).view;
    ASSERT_EQ(shown.size(), english.size()) << "the windows show other controls than in English";
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();

    for (const auto &[key, p] : shown) {
        const std::string what = std::string(l.name) + ": " + p.what.toStdString();
        EXPECT_LE(p.needed, p.available)
            << what << " needs " << p.needed << " px, has " << p.available << " px";
        EXPECT_TRUE(p.parent_rect.contains(p.rect))
            << what << " reaches out of its parent: right edge " << p.rect.right() + 1 << " px, bottom "
            << p.rect.bottom() + 1 << " px, parent " << p.parent_rect.width() << " x "
            << p.parent_rect.height();
        const auto base = english.find(key);
        ASSERT_NE(base, english.end()) << what;
        for (const auto &[s, sibling] : p.overlaps)
            EXPECT_TRUE(base->second.overlaps.count(s) || base->second.contained.count(s))
                << what << " overlaps " << sibling.toStdString() << " at " << s
                << ", which it leaves free in English";
        for (const auto &[s, sibling] : base->second.contained)
            EXPECT_TRUE(p.contained.count(s)) << what << " leaves " << sibling.toStdString() << " at " << s
                                              << ", which holds it in English";
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, Translation_Test, ::testing::ValuesIn(Languages),
                         [](const ::testing::TestParamInfo<Language> &info) { return info.param.test_name; });

} // namespace
