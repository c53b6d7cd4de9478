/*
 * Puts Tarm_SER behind Link_Control by forwarding each call. The starts that take a file store its
 * name in the link's Data_File_Name before calling the link's own start. View copies the link's
 * public fields one at a time.
 */
#include "SerialLink.h"

#include "arm_usb.h"

Serial_Link::Serial_Link(const std::string &port_name, std::unique_ptr<Byte_Port> port)
    : link_(std::make_unique<Tarm_SER>(std::move(port)))
{
    link_->Port_Name = port_name; // in place before the thread runs
    link_->Start();
}

Serial_Link::~Serial_Link() = default;

int Serial_Link::Start_Read_Protection()
{
    // No file name is involved, so there is nothing to guard here; the link checks busy itself
    // under its mutex.
    return link_->Start_Read_Protection();
}

int Serial_Link::Start_Read_Prog(int area, uint32_t length, const std::string &file)
{
    if (link_->Link_State != LS_IDLE)
        return Request_Busy; // the file name of a running transfer stays as it is
    link_->Data_File_Name = file;
    return link_->Start_Read_Prog(area, length);
}

int Serial_Link::Start_Read_Ext(int page, uint32_t length, const std::string &file)
{
    if (link_->Link_State != LS_IDLE)
        return Request_Busy;
    link_->Data_File_Name = file;
    return link_->Start_Read_Ext(page, length);
}

int Serial_Link::Start_Write_Prog(int area, const std::string &file, uint32_t &length)
{
    if (link_->Link_State != LS_IDLE)
        return Request_Busy;
    link_->Data_File_Name = file;
    // The link checks busy again under its mutex and copies the name to its own path for messages.
    return link_->Start_Write_Prog(area, length);
}

int Serial_Link::Start_Write_Ext(int page, const std::string &file, uint32_t &length)
{
    if (link_->Link_State != LS_IDLE)
        return Request_Busy;
    link_->Data_File_Name = file;
    return link_->Start_Write_Ext(page, length);
}

int Serial_Link::Start_Erase_Ext()
{
    return link_->Start_Erase_Ext();
}

void Serial_Link::Stop_Transfer(Request_End why)
{
    link_->Stop_Transfer(why);
}

void Serial_Link::Cancel()
{
    // Only the state is set, without the mutex. The link's thread sees its round is no longer
    // current, drops the block and closes the file when it finds the link idle. Result then
    // reports Cancelled for a request still marked running.
    link_->Link_State = LS_IDLE;
}

Link_View Serial_Link::View() const
{
    Link_View v;
    // Each field is read separately, so the copy may mix values from different blocks.
    v.Link_State = link_->Link_State;
    v.Port_Open = link_->Port_Open;
    v.Protection_Value = link_->Protection_Value;
    v.Block_Count = link_->Block_Count;
    v.Error_Flag = link_->Error_Flag;
    v.Start_Address = link_->Start_Address;
    v.Current_Address = link_->Current_Address;
    v.End_Address = link_->End_Address;
    return v;
}

Link_Result Serial_Link::Result() const
{
    return link_->Result();
}

std::string Serial_Link::Last_Error() const
{
    return link_->Last_Error();
}

std::unique_ptr<Link_Control> Make_Serial_Link(const std::string &port_name, std::unique_ptr<Byte_Port> port)
{
    // The port goes to the link, which opens it on its own thread.
    return std::make_unique<Serial_Link>(port_name, std::move(port));
}
