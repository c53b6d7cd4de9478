/*
 * Both setters store the new characters first and then have the owner re-apply its settings. If
 * that throws, the old values are restored before the exception is passed on, so the stored
 * characters match what the port accepted.
 */
#include "CommEventChars.h"

#include "CommInt.h"

void TCommEventChars::Change(unsigned char &field, unsigned char value)
{
    if (field == value)
        return;
    const unsigned char old = field;
    field = value;
    try {
        if (owner_)
            owner_->Apply_Settings();
    } catch (...) {
        field = old;
        throw;
    }
}

void TCommEventChars::Assign(const TCommEventChars &source)
{
    // Assigning from itself returns early, so the settings are not applied again.
    if (&source == this)
        return;
    const unsigned char old[5] = {xon_, xoff_, error_, eof_, evt_};
    xon_ = source.xon_;
    xoff_ = source.xoff_;
    error_ = source.error_;
    eof_ = source.eof_;
    evt_ = source.evt_;
    try {
        if (owner_)
            owner_->Apply_Settings();
    } catch (...) {
        xon_ = old[0];
        xoff_ = old[1];
        error_ = old[2];
        eof_ = old[3];
        evt_ = old[4];
        throw;
    }
}
