// Stand-in of the Ethernet update tool: reads Netprog.xml from its own
// folder, prints what it would do (or what is wrong with the file) and shows
// the same in a small window. Exit status 0 when the file was usable.
#include "NetprogFile.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <iostream>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const std::string path = QCoreApplication::applicationDirPath().toStdString() + "/Netprog.xml";

    std::vector<std::string> lines;
    bool usable = true;
    try {
        lines = Describe(Read_Netprog_File(path));
        for (const std::string &l : lines)
            std::cout << l << "\n";
        std::cout << std::flush;
    } catch (const std::exception &e) {
        usable = false;
        lines = {"Netprog cannot use its parameter file:", e.what()};
        std::cerr << "Netprog: " << e.what() << std::endl;
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("Netprog (stand-in)"));
    auto *layout = new QVBoxLayout(&window);
    auto *text = new QPlainTextEdit(&window);
    text->setReadOnly(true);
    for (const std::string &l : lines)
        text->appendPlainText(QString::fromStdString(l));
    if (!usable)
        text->setStyleSheet(QStringLiteral("color: #b00020;"));
    layout->addWidget(text);
    auto *close = new QPushButton(QStringLiteral("Close"), &window);
    QObject::connect(close, &QPushButton::clicked, &window, &QWidget::close);
    layout->addWidget(close);
    window.resize(640, 220);
    window.show();
    app.exec();
    return usable ? 0 : 1;
}
