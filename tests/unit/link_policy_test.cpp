// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/link_policy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include <map>
#include <optional>
#include <string>

namespace tavrik::app {
namespace {

// The prefix has to end where the host ends, at the end of the text or at a slash. A longer host
// name or a port therefore makes it another origin. The scheme is compared with its case, so
// "TAVRIK" does not match.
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
  // The host may be empty or "localhost"; a named server or a missing "//" gives no path. Query
  // and fragment are cut off, and %20 becomes a space. The incomplete escapes %zz and %2 are
  // refused, and so is %00, which would end the path early in C calls. Here the scheme may be in
  // capitals.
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

// Web, mail and telephone links open in the desktop's application; a plain file is only
// revealed in the file manager, never launched; all only on a user gesture.
TEST(LinkPolicy, OpensLinksAndRevealsPlainFilesOnlyOnAUserGesture) {
  // The kind is set per path, so "tool.jar" counts as a plain file in spite of its extension and
  // is revealed, while "run.sh" and the directory give no action.
  const std::map<std::string, FileKind> files = {
      {"/home/u/notes.txt", FileKind::RegularFile},
      {"/home/u/tool.jar", FileKind::RegularFile},
      {"/home/u/run.sh", FileKind::ExecutableFile},
      {"/home/u", FileKind::Other},
  };
  // Answers from the table instead of the disk, so the outcome does not depend on which files
  // exist on the machine running the test.
  FileProbe probe = [&](const std::string& path) {
    auto it = files.find(path);
    return it == files.end() ? FileKind::Missing : it->second;
  };
  using Kind = ExternalLink::Kind;
  struct Case {
    const char* uri;
    bool gesture;
    // Empty when the link must lead to no action at all.
    std::optional<ExternalLink> action;
  };
  const auto open = [](const char* target) { return ExternalLink{Kind::kOpen, target}; };
  const auto reveal = [](const char* target) { return ExternalLink{Kind::kReveal, target}; };
  // Web and telephone targets are passed on unchanged, capitals included, while a revealed file
  // loses its query and fragment: "tool.jar?x#y" becomes "tool.jar". The app's own address is not
  // an external link, and a bare path without a scheme is not accepted as a file.
  for (const Case& c : {
           Case{"https://example.com/manual", true, open("https://example.com/manual")},
           Case{"http://example.com/", true, open("http://example.com/")},
           Case{"HTTPS://example.com/", true, open("HTTPS://example.com/")},
           Case{"mailto:someone@example.com", true, open("mailto:someone@example.com")},
           Case{"tel:+15551234", true, open("tel:+15551234")},
           Case{"https://example.com/manual", false, std::nullopt},
           Case{"mailto:someone@example.com", false, std::nullopt},
           Case{"file:///home/u/notes.txt", true, reveal("file:///home/u/notes.txt")},
           Case{"file:///home/u/tool.jar?x#y", true, reveal("file:///home/u/tool.jar")},
           Case{"file:///home/u/notes.txt", false, std::nullopt},
           Case{"file:///home/u/run.sh", true, std::nullopt},
           Case{"file:///home/u", true, std::nullopt},
           Case{"file:///home/u/missing.txt", true, std::nullopt},
           Case{"javascript:alert(1)", true, std::nullopt},
           Case{"data:text/html,<p>x</p>", true, std::nullopt},
           Case{"ftp://example.com/", true, std::nullopt},
           Case{"tavrik://localhost/index.html", true, std::nullopt},
           Case{"/home/u/notes.txt", true, std::nullopt},
           Case{"", true, std::nullopt},
       }) {
    SCOPED_TRACE(std::string(c.uri) + (c.gesture ? " (gesture)" : ""));
    EXPECT_EQ(external_link(c.uri, c.gesture, probe), c.action);
  }
}

// An e-mail link keeps its recipients, subject and body; fields that attach files or copy
// others in are dropped.
TEST(LinkPolicy, MailtoKeepsOnlySubjectAndBody) {
  // Field names match in any case and keep their spelling, so "Subject" stays as written. The
  // whole name must match: "subjectx" is dropped, but "body" without a value is kept. Empty fields
  // and the fragment go, and the question mark goes too when no field is left.
  const std::pair<const char*, const char*> cases[] = {
      {"mailto:a@example.com", "mailto:a@example.com"},
      {"mailto:a@example.com?subject=Hi&body=Text", "mailto:a@example.com?subject=Hi&body=Text"},
      {"mailto:a@example.com?attach=/home/u/.ssh/id_rsa&subject=Hi",
       "mailto:a@example.com?subject=Hi"},
      {"mailto:a@example.com?ATTACHMENT=%2Fetc%2Fshadow&cc=b@x&bcc=c@x&to=d@x",
       "mailto:a@example.com"},
      {"mailto:a@example.com,b@example.com?Subject=Hi&Body=x%20y#frag",
       "mailto:a@example.com,b@example.com?Subject=Hi&Body=x%20y"},
      {"mailto:?body=only", "mailto:?body=only"},
      {"mailto:a@example.com?subjectx=1&&body", "mailto:a@example.com?body"},
  };
  for (const auto& [uri, kept] : cases) {
    SCOPED_TRACE(uri);
    EXPECT_EQ(mailto_subject_and_body(uri), kept);
    // The same filter is applied on the way to opening, so the full link never reaches the mail
    // program. The probe reports each file as missing, which shows that mail links do not depend
    // on it.
    EXPECT_EQ(external_link(uri, true, [](const std::string&) { return FileKind::Missing; }),
              (ExternalLink{ExternalLink::Kind::kOpen, kept}));
  }
}

TEST(LinkPolicy, ProbeTellsRegularExecutableAndOtherFilesApart) {
  const std::string dir = ::testing::TempDir();
  const std::string plain = dir + "/tavrik-link-plain.txt";
  const std::string script = dir + "/tavrik-link-run.sh";
  // Each stream is a temporary that closes at the end of its statement, so both files exist before
  // their modes are set.
  for (const auto& path : {plain, script}) std::ofstream(path) << "x";
  // The modes are set explicitly because those of a newly created file depend on the umask. With
  // 0744 the owner alone may execute, and that is enough to count as executable.
  ASSERT_EQ(::chmod(plain.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(script.c_str(), 0744), 0);

  EXPECT_EQ(probe_file(plain), FileKind::RegularFile);
  EXPECT_EQ(probe_file(script), FileKind::ExecutableFile);
  // Directories normally carry execute bits as well, so the file type has to decide before the
  // mode does.
  EXPECT_EQ(probe_file(dir), FileKind::Other);
  EXPECT_EQ(probe_file(dir + "/tavrik-link-missing"), FileKind::Missing);
  std::remove(plain.c_str());
  std::remove(script.c_str());
}

}  // namespace
}  // namespace tavrik::app
