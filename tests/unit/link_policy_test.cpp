#include "app/link_policy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include <map>
#include <string>

namespace tavrik::app {
namespace {

TEST(LinkPolicy, OnlyTheAppOriginIsTheApp) {
  struct Case {
    const char* uri;
    bool app;
  };
  for (const Case& c :
       {Case{"tavrik://localhost/index.html", true}, Case{"tavrik://localhost", true},
        Case{"tavrik://localhost/?x=1", true},
        Case{"tavrik://localhost.evil.example/index.html", false},
        Case{"tavrik://localhost:8080/index.html", false}, Case{"tavrik://other/index.html", false},
        Case{"TAVRIK://localhost/index.html", false}, Case{"https://localhost/index.html", false},
        Case{"about:blank", false}, Case{"", false}}) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(is_app_uri(c.uri), c.app);
  }
}

TEST(LinkPolicy, FileUrisGiveTheirDecodedLocalPath) {
  struct Case {
    const char* uri;
    const char* path;  // null: not a local file address
  };
  for (const Case& c :
       {Case{"file:///home/u/a%20b.txt", "/home/u/a b.txt"},
        Case{"file://localhost/tmp/x", "/tmp/x"}, Case{"FILE:///tmp/x?y#z", "/tmp/x"},
        Case{"file://server/share/x", nullptr}, Case{"file:/tmp/x", nullptr},
        Case{"file:///tmp/%zz", nullptr}, Case{"file:///tmp/%2", nullptr},
        Case{"file:///tmp/a%00b", nullptr}, Case{"https:///tmp/x", nullptr}}) {
    SCOPED_TRACE(c.uri);
    auto path = file_uri_path(c.uri);
    if (c.path) {
      ASSERT_TRUE(path);
      EXPECT_EQ(*path, c.path);
    } else {
      EXPECT_FALSE(path);
    }
  }
}

TEST(LinkPolicy, OpensWebMailPhoneLinksAndPlainFilesOnlyOnAUserGesture) {
  const std::map<std::string, FileKind> files = {
      {"/home/u/notes.txt", FileKind::RegularFile},
      {"/home/u/run.sh", FileKind::ExecutableFile},
      {"/home/u", FileKind::Other},
  };
  FileProbe probe = [&](const std::string& path) {
    auto it = files.find(path);
    return it == files.end() ? FileKind::Missing : it->second;
  };
  struct Case {
    const char* uri;
    bool gesture;
    bool open;
  };
  for (const Case& c :
       {Case{"https://example.com/manual", true, true}, Case{"http://example.com/", true, true},
        Case{"HTTPS://example.com/", true, true}, Case{"mailto:someone@example.com", true, true},
        Case{"tel:+15551234", true, true}, Case{"https://example.com/manual", false, false},
        Case{"mailto:someone@example.com", false, false},
        Case{"file:///home/u/notes.txt", true, true},
        Case{"file:///home/u/notes.txt", false, false}, Case{"file:///home/u/run.sh", true, false},
        Case{"file:///home/u", true, false}, Case{"file:///home/u/missing.txt", true, false},
        Case{"javascript:alert(1)", true, false}, Case{"data:text/html,<p>x</p>", true, false},
        Case{"ftp://example.com/", true, false}, Case{"tavrik://localhost/index.html", true, false},
        Case{"/home/u/notes.txt", true, false}, Case{"", true, false}}) {
    SCOPED_TRACE(std::string(c.uri) + (c.gesture ? " (gesture)" : ""));
    EXPECT_EQ(may_open_externally(c.uri, c.gesture, probe), c.open);
  }
}

TEST(LinkPolicy, ProbeTellsRegularExecutableAndOtherFilesApart) {
  const std::string dir = ::testing::TempDir();
  const std::string plain = dir + "/tavrik-link-plain.txt";
  const std::string script = dir + "/tavrik-link-run.sh";
  for (const auto& path : {plain, script}) std::ofstream(path) << "x";
  ASSERT_EQ(::chmod(plain.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(script.c_str(), 0744), 0);

  EXPECT_EQ(probe_file(plain), FileKind::RegularFile);
  EXPECT_EQ(probe_file(script), FileKind::ExecutableFile);
  EXPECT_EQ(probe_file(dir), FileKind::Other);
  EXPECT_EQ(probe_file(dir + "/tavrik-link-missing"), FileKind::Missing);
  std::remove(plain.c_str());
  std::remove(script.c_str());
}

}  // namespace
}  // namespace tavrik::app
