#pragma once

class TCustomComm;

// The five special characters of a port (one byte each). Belongs to one
// component: changing a character re-applies that component's settings when
// its port is open. Not copyable; Assign copies the characters.
class TCommEventChars
{
  public:
    explicit TCommEventChars(TCustomComm *owner) : owner_(owner) {}
    TCommEventChars(const TCommEventChars &) = delete;
    TCommEventChars &operator=(const TCommEventChars &) = delete;

    unsigned char XonChar() const { return xon_; }
    unsigned char XoffChar() const { return xoff_; }
    // No termios counterpart (Linux cannot replace bytes with errors).
    unsigned char ErrorChar() const { return error_; }
    unsigned char EofChar() const { return eof_; }
    // No termios counterpart (evRxFlag is never reported on Linux).
    unsigned char EvtChar() const { return evt_; }

    // Each setter does nothing for the same value; otherwise it stores the
    // character and re-applies the settings of an open port. When the port
    // refuses them the old character is restored and ECommError
    // ("Error updating DataControlBlock") is raised.
    void Set_XonChar(unsigned char value) { Change(xon_, value); }
    void Set_XoffChar(unsigned char value) { Change(xoff_, value); }
    void Set_ErrorChar(unsigned char value) { Change(error_, value); }
    void Set_EofChar(unsigned char value) { Change(eof_, value); }
    void Set_EvtChar(unsigned char value) { Change(evt_, value); }

    // Copies all five characters, then re-applies the settings once.
    void Assign(const TCommEventChars &source);

  private:
    void Change(unsigned char &field, unsigned char value);

    TCustomComm *owner_;
    unsigned char xon_ = 17;
    unsigned char xoff_ = 19;
    unsigned char error_ = 0;
    unsigned char eof_ = 0;
    unsigned char evt_ = 0;
};
