/*
 * Drives download_file_from_url against a loopback HTTP server and checks three things: the stored
 * file, the returned size in mebibytes, and the exact error text. The server's routes serve a 2
 * MiB body, error statuses, redirect chains, stalls and silence. The Download fixture registers
 * every route in SetUp before starting the server. Each test calls the download helper with a
 * relative folder, a file name and a URL. Several tests first put an "old" file at the target, to
 * show that a failed download leaves it unchanged and leaves no hidden partial file beside it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "src/lib/commands/download.hpp"
#include "src/lib/commands/http_status.hpp"
#include "unit/commands_test_support.hpp"
#include "unit/connect_proxy.hpp"
#include "unit/desktop_proxy.hpp"
#include "unit/loopback_server.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_file;
using testing::write_file;

// A 67-character name (64 letters and ".ts"), which the tests expect to be stored unchanged.
const std::string kSegmentName = std::string(64, 'a') + ".ts";

// Fills size bytes with (i*7+3) mod 256: i=0 gives 3, i=1 gives 10, i=37 gives 262-256=6. Since 7
// is odd, each run of 256 bytes holds every byte value once, so a dropped, repeated or shifted
// byte shows up when the stored file is compared.
std::string pattern_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  return bytes;
}

class Download : public ::testing::Test {
 protected:
  // All routes must be registered before http.start(). Handlers that capture by reference read
  // segment, data and half_on_disk from this fixture while the server runs.
  void SetUp() override {
    http.route("/segment", [&](testing::Responder& r) { r.respond(200, segment); });
    http.route("/empty", [](testing::Responder& r) { r.respond(200, ""); });
    // Covers both edges of the error range (299/400 and 599/600), plus 204 sent with a body.
    for (int code : {204, 299, 400, 404, 503, 599, 600}) {
      http.route("/status/" + std::to_string(code),
                 [code](testing::Responder& r) { r.respond(code, "status page"); });
    }
    // /moved starts a chain of three requests: /moved, /hop (a 307) and /segment. The proxy tests
    // count these as three tunnels.
    http.route("/moved", [](testing::Responder& r) { r.redirect("/hop"); });
    http.route("/hop", [](testing::Responder& r) { r.redirect("/segment", 307); });
    // Redirects to itself, so only a redirect limit ends the download.
    http.route("/loop", [](testing::Responder& r) { r.redirect("/loop"); });
    http.route("/gone-after-redirect", [](testing::Responder& r) { r.redirect("/status/404"); });
    // Points a web redirect at a file: URL.
    http.route("/to-file", [](testing::Responder& r) { r.redirect("file:///etc/hostname"); });
    // Announces 10,000 bytes, sends 1,000 and then nothing.
    http.route("/stall", [&](testing::Responder& r) {
      // Goes on only while head and write succeed, then holds the connection open, so only a stall
      // limit ends the download.
      if (r.head(200, 10000) && r.write(std::string_view(segment).substr(0, 1000))) r.stall();
    });
    // Sends half the body, and the rest only once that half is on disk beside the target: a
    // download that held the body in memory until the end would never get the second half.
    http.route("/halves", [&](testing::Responder& r) {
      // half is 1,048,576 bytes of the 2,097,152-byte segment.
      const std::size_t half = segment.size() / 2;
      if (!r.head(200, segment.size()) || !r.write(std::string_view(segment).substr(0, half)))
        return;
      // Polls every 5 ms for at most 30 s. A download that buffers the body in memory never puts
      // the half on disk, so this wait expires.
      const auto give_up = std::chrono::steady_clock::now() + 30s;
      while (!half_on_disk && std::chrono::steady_clock::now() < give_up) {
        // The frags folder must exist before the request, because this directory_iterator overload
        // throws on a missing folder; the test using this route creates it first. A leading dot
        // marks the hidden file being written.
        for (const auto& entry : fs::directory_iterator(data / "frags")) {
          std::error_code error;
          if (entry.path().filename().native().starts_with(".") && entry.file_size(error) >= half)
            half_on_disk = true;
        }
        std::this_thread::sleep_for(5ms);
      }
      // If the half never appeared, the rest of the announced body is withheld.
      if (half_on_disk) r.write(std::string_view(segment).substr(half));
    });
    // Sends nothing at all, not even the head.
    http.route("/silent", [](testing::Responder& r) { r.stall(); });
    http.start();
  }

  // Every test goes through this helper with the same data folder; only the stall tests pass a
  // FetchLimits other than the default.
  shell::ErrorOr<double> download(std::string_view relative, std::string_view name,
                                  const std::string& url, FetchLimits limits = {}) {
    return download_file_from_url(folder, relative, name, url, limits);
  }

  testing::TempFolder temp;
  fs::path data = temp.path() / "net.velmora.papp";
  // Member order matters: temp is built first, data from temp's path, and folder from data.
  DataFolder folder = data;
  // 2,097,152 bytes, exactly 2 MiB, which is why a full download reports 2.0.
  std::string segment = pattern_bytes(2'097'152);
  // Atomic because the /halves handler sets it on the server's side while the test reads it after
  // the download.
  std::atomic<bool> half_on_disk = false;
  // Declared last, so by C++ reverse destruction order it is destroyed before the members its
  // routes reference.
  testing::LoopbackServer http;
};

TEST_F(Download, StoresTheBodyAndRepliesItsSizeInMebibytes) {
  auto size = download("frags", kSegmentName, http.url("/segment"));
  ASSERT_TRUE(size) << size.error();
  // The size is bytes divided by 1,048,576: 2,097,152 gives exactly 2.0, so comparing the double
  // for equality is exact.
  EXPECT_EQ(size.value(), 2.0);
  EXPECT_EQ(read_file(data / "frags" / kSegmentName), segment);
}

TEST_F(Download, BodyIsWrittenToAHiddenFileAsItArrives) {
  fs::create_directories(data / "frags");
  write_file(data / "frags" / "x.ts", "old");
  // x.ts already holds "old", so the hidden file needs a name of its own beside it until it
  // replaces the target.
  auto size = download("frags", "x.ts", http.url("/halves"));
  ASSERT_TRUE(size) << size.error();
  EXPECT_TRUE(half_on_disk);
  EXPECT_EQ(size.value(), 2.0);
  EXPECT_EQ(read_file(data / "frags" / "x.ts"), segment);
  // The hidden file became the target; nothing else is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(data / "frags"), fs::directory_iterator()), 1);
}

TEST_F(Download, EmptyBodyGivesAnEmptyFileAndZero) {
  auto size = download("frags", "empty.m3u8", http.url("/empty"));
  ASSERT_TRUE(size) << size.error();
  // Zero bytes still give a created file, and the reported size is 0.0.
  EXPECT_EQ(size.value(), 0.0);
  EXPECT_TRUE(fs::is_regular_file(data / "frags" / "empty.m3u8"));
  EXPECT_EQ(fs::file_size(data / "frags" / "empty.m3u8"), 0u);
}

TEST_F(Download, ExistingFileIsReplacedEntirely) {
  fs::create_directories(data / "frags");
  // The old file is 3,000,000 bytes, longer than the 2,097,152-byte segment. Equality shows the
  // file was replaced, with no leftover tail.
  write_file(data / "frags" / "x.ts", std::string(3'000'000, 'o'));
  ASSERT_TRUE(download("frags", "x.ts", http.url("/segment")));
  EXPECT_EQ(read_file(data / "frags" / "x.ts"), segment);
}

TEST_F(Download, ErrorStatusesAreDescribedAndLeaveTheOldFile) {
  fs::create_directories(data / "frags");
  write_file(data / "frags" / "x.ts", "old");
  struct Case {
    std::string path;
    std::string text;
  };
  // base is the server's root URL, so each expected text names the host and port the server
  // actually bound.
  const std::string base = http.url("");
  // The 404 case carries a query and a fragment that the message leaves out. The 599 case shows
  // that a status with no known reason phrase is still a server error.
  for (const auto& [path, text] : std::initializer_list<Case>{
           {"/status/404?token=secret#part",
            "Ошибка HTTP: HTTP status client error (404 Not Found) for url (" + base +
                "/status/404)"},
           {"/status/503",
            "Ошибка HTTP: HTTP status server error (503 Service Unavailable) for url (" + base +
                "/status/503)"},
           {"/status/400", "Ошибка HTTP: HTTP status client error (400 Bad Request) for url (" +
                               base + "/status/400)"},
           {"/status/599",
            "Ошибка HTTP: HTTP status server error (599 <unknown status code>) for url (" + base +
                "/status/599)"},
           // The URL named is the one that answered, after the redirect.
           {"/gone-after-redirect",
            "Ошибка HTTP: HTTP status client error (404 Not Found) for url (" + base +
                "/status/404)"},
       }) {
    auto size = download("frags", "x.ts", http.url(path));
    ASSERT_FALSE(size) << path;
    EXPECT_EQ(size.error(), text);
  }
  // After five failed downloads, the target still holds its original bytes.
  EXPECT_EQ(read_file(data / "frags" / "x.ts"), "old");
}

TEST_F(Download, StatusesOutsideTheErrorRangeAreStored) {
  // Only 400 through 599 are errors: 204, 299 and 600 are stored as successes.
  for (const char* path : {"/status/204", "/status/299", "/status/600"}) {
    auto size = download("frags", "x.ts", http.url(path));
    ASSERT_TRUE(size) << path << ": " << size.error();
  }
}

// Behind a tunnelling proxy the proxy's own "200 Connection established" is not the server's
// answer: an error page is still an error, and a segment still arrives whole.
TEST_F(Download, BehindAProxyTheServersStatusDecides) {
  testing::ConnectProxy proxy;
  testing::ProxyEnvironment environment(proxy.url());
  fs::create_directories(data / "frags");
  write_file(data / "frags" / "x.ts", "old");

  // The name is new, so a failed download here must not create the file at all.
  auto missing = download("frags", kSegmentName, http.url("/status/404"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Ошибка HTTP: HTTP status client error (404 Not Found) for url (" +
                                 http.url("/status/404") + ")");
  EXPECT_FALSE(fs::exists(data / "frags" / kSegmentName));
  auto over = download("frags", "x.ts", http.url("/gone-after-redirect"));
  ASSERT_FALSE(over);
  EXPECT_EQ(read_file(data / "frags" / "x.ts"), "old");

  auto size = download("frags", kSegmentName, http.url("/moved"));
  ASSERT_TRUE(size) << size.error();
  EXPECT_EQ(size.value(), 2.0);
  EXPECT_EQ(read_file(data / "frags" / kSegmentName), segment);
  // Six tunnels: 1 for /status/404, 2 for the redirect to it, and 3 for /moved, /hop and /segment.
  EXPECT_EQ(proxy.tunnels(), 6);  // every request, each hop too, went through the proxy
}

// With no proxy variable, the proxy set in the desktop's settings carries a download as it
// carries the page; the desktop's "no proxy" is a direct download.
TEST_F(Download, TheDesktopsProxyCarriesADownload) {
  testing::ConnectProxy proxy;
  // Clears the proxy variables, so only the desktop settings can supply a proxy.
  testing::ProxyEnvironment no_variables;
  {
    // The desktop proxy applies only inside this block.
    testing::DesktopProxy settings(proxy.url());
    auto size = download("frags", kSegmentName, http.url("/moved"));
    ASSERT_TRUE(size) << size.error();
    EXPECT_EQ(read_file(data / "frags" / kSegmentName), segment);
    // Three tunnels: /moved, /hop and /segment.
    EXPECT_EQ(proxy.tunnels(), 3);
  }
  auto direct = download("frags", "x.ts", http.url("/segment"));
  ASSERT_TRUE(direct) << direct.error();
  // The count is unchanged, because once the settings are gone the request goes direct.
  EXPECT_EQ(proxy.tunnels(), 3);
}

TEST_F(Download, RedirectsAreFollowedWithinALimit) {
  auto size = download("frags", "x.ts", http.url("/moved"));
  ASSERT_TRUE(size) << size.error();
  EXPECT_EQ(size.value(), 2.0);

  // The error names the first URL, and the file is never created.
  auto looped = download("frags", "loop.ts", http.url("/loop"));
  ASSERT_FALSE(looped);
  EXPECT_TRUE(looped.error().starts_with("Ошибка запроса: error following redirect for url (" +
                                         http.url("/loop") + "): "))
      << looped.error();
  EXPECT_FALSE(fs::exists(data / "frags" / "loop.ts"));

  // A redirect to a file: URL fails as a request error and creates nothing.
  auto to_file = download("frags", "f.ts", http.url("/to-file"));
  ASSERT_FALSE(to_file);
  EXPECT_TRUE(to_file.error().starts_with("Ошибка запроса: ")) << to_file.error();
  EXPECT_FALSE(fs::exists(data / "frags" / "f.ts"));
}

TEST_F(Download, UrlsThatAreNotAbsoluteWebUrlsAreBuilderErrors) {
  struct Case {
    std::string url;
    std::string text;
  };
  for (const auto& [url, text] : std::initializer_list<Case>{
           {"frags/x.ts", "Ошибка запроса: builder error: relative URL without a base"},
           {"", "Ошибка запроса: builder error: relative URL without a base"},
           {"/segment", "Ошибка запроса: builder error: relative URL without a base"},
           {"file:///etc/hostname",
            "Ошибка запроса: builder error for url (file:///etc/hostname): URL scheme is not "
            "allowed"},
       }) {
    auto size = download("frags", "x.ts", url);
    ASSERT_FALSE(size) << url;
    EXPECT_EQ(size.error(), text);
  }
  // The folder is created even though every URL is rejected, but no file appears in it.
  EXPECT_TRUE(fs::is_directory(data / "frags"));
  EXPECT_FALSE(fs::exists(data / "frags" / "x.ts"));
}

TEST_F(Download, ConnectionFailureIsARequestError) {
  // closed_port gives a port nobody listens on. The query is dropped from the URL named in the
  // error.
  const std::string url = "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/x?k=v";
  auto size = download("frags", "x.ts", url);
  ASSERT_FALSE(size);
  EXPECT_TRUE(size.error().starts_with("Ошибка запроса: error sending request for url (" +
                                       url.substr(0, url.find('?')) + "): "))
      << size.error();
}

TEST_F(Download, MissingSubFolderOfTheFileIsNotCreated) {
  auto size = download("frags", "missing/x.ts", http.url("/segment"));
  ASSERT_FALSE(size);
  // The relative folder is created, but a folder inside the file name is not, so opening fails
  // with the system's text.
  EXPECT_EQ(size.error(), "Не удалось создать файл: No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(data / "frags" / "missing"));
}

TEST_F(Download, FolderAtTheTargetCannotBeReplaced) {
  fs::create_directories(data / "frags" / "x.ts");
  auto size = download("frags", "x.ts", http.url("/segment"));
  ASSERT_FALSE(size);
  EXPECT_EQ(size.error(), "Не удалось создать файл: Is a directory (os error 21)");
  // Only the directory remains; no hidden file is left after the failure.
  EXPECT_EQ(std::distance(fs::directory_iterator(data / "frags"), fs::directory_iterator()), 1);
}

TEST_F(Download, RejectedNamesTouchNothing) {
  // Each pair is refused by name alone: parent steps, absolute and drive paths, and a UNC name.
  for (auto [relative, name] :
       std::initializer_list<std::pair<const char*, const char*>>{{"..", "x.ts"},
                                                                  {"/tmp", "x.ts"},
                                                                  {"C:\\frags", "x.ts"},
                                                                  {"frags", "../x.ts"},
                                                                  {"frags", "\\\\server\\x.ts"},
                                                                  {"frags/../..", "x.ts"}}) {
    auto size = download(relative, name, http.url("/segment"));
    ASSERT_FALSE(size) << relative << " " << name;
    EXPECT_TRUE(size.error().starts_with("Недопустимое имя: ")) << size.error();
  }
  // Refusal comes before any folder is made, so not even the data folder exists.
  EXPECT_FALSE(fs::exists(data));
}

TEST_F(Download, FolderFailuresHaveFixedTexts) {
  // A failed DataFolder gives its own fixed text, not the failure's message.
  EXPECT_EQ(
      download_file_from_url(shell::fail("unknown path"), "frags", "x.ts", http.url("/segment"))
          .error(),
      "Не удалось получить путь к AppData");
  fs::create_directories(data);
  // A plain file where the relative folder should be makes folder creation fail with a fixed text.
  write_file(data / "frags", "a file, not a folder");
  EXPECT_EQ(download("frags", "x.ts", http.url("/segment")).error(),
            "Не удалось создать папку cache");
}

TEST_F(Download, EmptyRelativePathIsTheDataFolderItself) {
  // An empty relative part puts the file straight into the data folder.
  ASSERT_TRUE(download("", "top.m3u8", http.url("/empty")));
  EXPECT_TRUE(fs::is_regular_file(data / "top.m3u8"));
}

TEST_F(Download, StalledBodyEndsAsABodyErrorWithinTheStallLimit) {
  fs::create_directories(data / "frags");
  write_file(data / "frags" / "x.ts", "old");
  auto started = std::chrono::steady_clock::now();
  // FetchLimits{1s} is the stall limit. The route sends 1,000 of the 10,000 announced bytes and
  // then nothing.
  auto size = download("frags", "x.ts", http.url("/stall"), FetchLimits{1s});
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(size);
  EXPECT_TRUE(
      size.error().starts_with("Ошибка чтения тела: request or response body error for "
                               "url (" +
                               http.url("/stall") + "): "))
      << size.error();
  // Ten times the limit: a download that waited without bound would pass it.
  EXPECT_LT(took, 10s);
  EXPECT_EQ(read_file(data / "frags" / "x.ts"), "old");
  // The part that had arrived is dropped with its hidden file.
  EXPECT_EQ(std::distance(fs::directory_iterator(data / "frags"), fs::directory_iterator()), 1);
}

TEST_F(Download, ServerThatNeverAnswersEndsAsARequestError) {
  // A socket that never accepts, alongside a route that accepts but sends no head. Both must fail
  // as request errors, not body errors, within the limit.
  testing::SilentSocket unaccepted;
  for (const auto& url : {http.url("/silent"), unaccepted.url("/x")}) {
    auto started = std::chrono::steady_clock::now();
    auto size = download("frags", "x.ts", url, FetchLimits{1s});
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(size) << url;
    EXPECT_TRUE(
        size.error().starts_with("Ошибка запроса: error sending request for url (" + url + "): "))
        << size.error();
    EXPECT_LT(took, 10s);
  }
}

TEST(HttpStatus, DescriptionsNameTheClassCodeAndReason) {
  // 499 has no reason phrase; 511 is a server error by its 5xx range.
  EXPECT_EQ(status_error_description(404, "http://h/x"),
            "HTTP status client error (404 Not Found) for url (http://h/x)");
  EXPECT_EQ(status_error_description(418, "u"),
            "HTTP status client error (418 I'm a teapot) for url (u)");
  EXPECT_EQ(status_error_description(499, "u"),
            "HTTP status client error (499 <unknown status code>) for url (u)");
  EXPECT_EQ(status_error_description(511, "u"),
            "HTTP status server error (511 Network Authentication Required) for url (u)");
}

TEST(HttpFetch, DisplayedUrlsLoseQueryAndFragment) {
  // The query and fragment are dropped, a bare host gains "/" as its path, and text that is not a
  // URL is cut at the first '?'.
  EXPECT_EQ(url_for_display("http://127.0.0.1:8080/a/b.ts?token=s3cret&x=1#frag"),
            "http://127.0.0.1:8080/a/b.ts");
  EXPECT_EQ(url_for_display("https://host.example"), "https://host.example/");
  EXPECT_EQ(url_for_display("not a url?q"), "not a url");
}

}  // namespace
}  // namespace velmora
