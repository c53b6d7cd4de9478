#pragma once
// The application object of both programs (header only: the only Qt piece of
// common/, used by the programs' main, which link Qt Widgets). An exception
// that escapes an event handler would end the program without a word; here
// it becomes a message and the program goes on, its windows as they were.
#include <QApplication>
#include <QMessageBox>

#include <exception>
#include <new>

// The text for a failure of the operation under way.
inline QString Failure_Text(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc &) {
        return QStringLiteral("There was not enough memory for it.");
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("An unknown error occurred.");
    }
}

class Guarded_Application : public QApplication
{
  public:
    Guarded_Application(int &argc, char **argv, QString title)
        : QApplication(argc, argv), title_(std::move(title))
    {
    }

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            Show_Failure(std::current_exception(), QStringLiteral("The operation could not be completed."));
        }
        return false;
    }

    // A message box with what failed and why; also on standard error.
    void Show_Failure(const std::exception_ptr &failure, const QString &what) const
    {
        const QString text = what + QStringLiteral("\n") + Failure_Text(failure);
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        QMessageBox::critical(nullptr, title_, text);
    }

  private:
    QString title_;
};
