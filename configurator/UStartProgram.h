#pragma once
#include "ScopedOverride.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// How long Start_Program waits for the started program at most, and how often
// it looks whether the program has ended.
inline constexpr std::chrono::milliseconds Start_Program_Wait_Limit_Ms{150000};
inline constexpr std::chrono::milliseconds Start_Program_Poll_Interval_Ms{10};

// Splits a command-line text the way a Windows program splits its own: blanks
// and tabs outside double quotes separate parameters, a double quote toggles
// quoting and is removed (so "" is an empty parameter), a backslash is an
// ordinary character. Nothing else is special.
std::vector<std::string> Split_Command_Line(std::string_view text);

// Starts the program file NomeSW with the parameters split from Parameter,
// directly (no shell, so no character of the text has a meaning beyond the
// splitting), in the current working folder, and waits for it to end, looking
// every 10 ms for at most wait_limit. While it waits, the application's events
// are processed so its windows repaint and answer the desktop, but user input
// (mouse, keys, a window's close box) is discarded: nothing the user does
// reaches the windows until the wait is over. Without an application object it
// simply sleeps between looks. A program still running at the limit is left
// running; a detached thread reaps it when it ends. tipo (hidden window) has
// no meaning here and is ignored. Main thread only.
// Returns 0 when the program was started (whatever it then did), else the
// system's error number of the failed start (ENOENT, EACCES, ...), at once.
// When a Scoped_Program_Starter is alive, its starter is called instead and
// the result is 0.
int Start_Program(const std::string &NomeSW, const std::string &Parameter, int tipo,
                  std::chrono::milliseconds wait_limit = Start_Program_Wait_Limit_Ms);

// Receives what Start_Program was asked to start, in place of starting it.
using Program_Starter =
    std::function<void(const std::string &NomeSW, const std::string &Parameter, int tipo)>;

// Replaces the real starter for as long as the object lives, so window tests
// can record what would have been started without starting anything. Scopes
// nest; the previous starter comes back on destruction. Main thread only.
class Scoped_Program_Starter : public Scoped_Override<Program_Starter>
{
  public:
    explicit Scoped_Program_Starter(Program_Starter starter);
};
