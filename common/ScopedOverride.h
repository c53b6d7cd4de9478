#pragma once
#include <utility>

// Puts value into slot for as long as the object lives and gives the previous
// value back on destruction, so scopes nest. Tests use it to put recorders in
// place of message boxes, the web opener and the program starter. Not
// thread-safe: the slot belongs to one thread.
template <typename T> class Scoped_Override
{
  public:
    Scoped_Override(T &slot, T value) : slot_(slot), previous_(std::exchange(slot, std::move(value))) {}
    ~Scoped_Override() { slot_ = std::move(previous_); }
    Scoped_Override(const Scoped_Override &) = delete;
    Scoped_Override &operator=(const Scoped_Override &) = delete;

  private:
    T &slot_;
    T previous_;
};
