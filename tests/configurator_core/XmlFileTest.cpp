/*
 * Tests the XML file helpers. Load_Xml_File keeps whatever node comes first, and reports a parse
 * error or a path that is not a regular file as File_Error naming the path, without blocking.
 * Single_Text yields a value only for an element holding at most one run of text. Save_Xml_File
 * writes raw UTF-8 without a declaration and, when a write fails, leaves the previous file and no
 * temporary file behind.
 */
#include "XmlFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

TEST(XmlFile, FirstNodeIsKeptWhateverItsKind)
{
    TempDir dir;
    // Each document is paired with the kind of node expected first; declarations and comments
    // before the root must survive loading rather than be skipped.
    const char *docs[][2] = {
        {"<?xml version=\"1.0\"?><a/>", "declaration"},
        {"<!-- c --><a/>", "comment"},
        {"<a/><!-- c -->", "a"},
    };
    for (auto &d : docs) {
        Write_All(dir.file("f.xml"), d[0]);
        pugi::xml_document doc;
        Load_Xml_File(dir.file("f.xml"), doc);
        pugi::xml_node first = doc.first_child();
        // Maps the node type to a label, using the element's name for an element.
        std::string kind = first.type() == pugi::node_declaration ? "declaration"
                           : first.type() == pugi::node_comment   ? "comment"
                                                                  : first.name();
        EXPECT_EQ(kind, d[1]) << d[0];
    }
}

TEST(XmlFile, SingleTextAcceptsOneRunOfTextOnly)
{
    pugi::xml_document doc;
    // parse_comments makes the comment inside f a node of its own, splitting its text in two;
    // parse_ws_pcdata_single keeps the lone blank in g as a text node instead of dropping it.
    ASSERT_TRUE(doc.load_string("<r><a>x y</a><b></b><c><![CDATA[<z>]]></c><d>1<e/></d>"
                                "<f>1<!--c-->2</f><g> </g><h><i/></h></r>",
                                pugi::parse_default | pugi::parse_comments | pugi::parse_ws_pcdata_single));
    pugi::xml_node r = doc.first_child();
    EXPECT_EQ(Single_Text(r.child("a")), "x y");
    // An element with no children at all gives an empty text, not no value.
    EXPECT_EQ(Single_Text(r.child("b")), "");
    EXPECT_EQ(Single_Text(r.child("c")), "<z>");
    // Text mixed with an element child, as in d, gives no value, like text split by a comment in
    // f.
    EXPECT_EQ(Single_Text(r.child("d")), std::nullopt);
    EXPECT_EQ(Single_Text(r.child("f")), std::nullopt);
    EXPECT_EQ(Single_Text(r.child("g")), " ");
    EXPECT_EQ(Single_Text(r.child("h")), std::nullopt);
    // child() of a name that is absent returns a null node, which also gives no value.
    EXPECT_EQ(Single_Text(r.child("missing")), std::nullopt);
}

TEST(XmlFile, ParseErrorNamesFileAndOffset)
{
    TempDir dir;
    // The inner element b is never closed, so parsing fails.
    Write_All(dir.file("bad.xml"), "<a><b></a>");
    pugi::xml_document doc;
    try {
        Load_Xml_File(dir.file("bad.xml"), doc);
        FAIL() << "no error";
    } catch (const File_Error &e) {
        EXPECT_EQ(e.path(), dir.file("bad.xml"));
        EXPECT_NE(std::string(e.what()).find(dir.file("bad.xml")), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("offset"), std::string::npos);
    }
}

// A fifo or a folder where a file is expected is an error, never a wait for a
// writer that may not come.
TEST(XmlFile, PathThatIsNoRegularFileIsAnErrorWithoutWaiting)
{
    TempDir dir;
    const std::string fifo = dir.file("fifo.xml");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ::mkdir(dir.file("folder.xml").c_str(), 0755);
    for (const std::string &path : {fifo, dir.file("folder.xml")}) {
        // The load runs on its own thread so that an open blocking on the fifo cannot hang the
        // test itself.
        auto load = std::async(std::launch::async, [path] {
            pugi::xml_document doc;
            try {
                Load_Xml_File(path, doc);
            } catch (const File_Error &e) {
                return std::string(e.what());
            }
            return std::string("no error");
        });
        // After 30 seconds the reader is taken to be stuck; a non-blocking open for writing gives
        // the fifo a writer, letting a blocked open return.
        if (load.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // Release the blocked reader so the test ends.
            int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            load.wait();
            ADD_FAILURE() << "still waiting on " << path;
            continue;
        }
        const std::string what = load.get();
        // The message must hold the path followed by ": cannot read file".
        EXPECT_NE(what.find(path + ": cannot read file"), std::string::npos) << what;
    }
}

TEST(XmlFile, FailedSaveKeepsPreviousFile)
{
    TempDir dir;
    std::string path = dir.file("keep.xml");
    Write_All(path, "<old/>");
    pugi::xml_document doc;
    doc.append_child("new").append_child("x").text().set("1");

    // A file-size limit makes the write fail as a full disk would, also for
    // root, whom permission bits do not stop.
    struct rlimit old_limit {
    };
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // Exceeding RLIMIT_FSIZE raises SIGXFSZ, whose default ends the process; with it ignored, the
    // write fails with an error instead.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    // Four bytes is shorter than the serialized new document, so the write fails partway through.
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    try {
        Save_Xml_File(doc, path);
    } catch (const File_Error &e) {
        error = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(Read_All(path), "<old/>");
    // Exactly one entry, keep.xml itself, may remain in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "no temporary file is left";
    // A missing parent folder also makes the save throw.
    EXPECT_THROW(Save_Xml_File(doc, dir.file("no/such/folder.xml")), File_Error);
}

TEST(XmlFile, SaveWritesRawUtf8WithoutDeclaration)
{
    TempDir dir;
    pugi::xml_document doc;
    pugi::xml_node a = doc.append_child("a");
    a.append_child("b").text().set("\xC3\xA4 ");
    a.append_child("c");
    doc.append_child(pugi::node_comment).set_value("k");
    Save_Xml_File(doc, dir.file("o.xml"));
    // The umlaut stays as raw bytes and the trailing blank is kept. The empty element is
    // self-closed, there is no declaration or line break, and the comment after the root is
    // written too.
    EXPECT_EQ(Read_All(dir.file("o.xml")), "<a><b>\xC3\xA4 </b><c/></a><!--k-->");
}

} // namespace
