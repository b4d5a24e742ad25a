#include "shell/platform/display_reach.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "tests/unit/commands_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using shell::platform::SocketFileProbe;
using shell::platform::SocketPeer;
using State = SocketFileProbe::State;

// A local stream socket listening at `path`, or connected to it.
int unix_socket(const fs::path& path, bool listen) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const auto* any = reinterpret_cast<const sockaddr*>(&address);
  const bool ok = listen ? ::bind(fd, any, sizeof address) == 0 && ::listen(fd, 4) == 0
                         : ::connect(fd, any, sizeof address) == 0;
  if (!ok) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(DisplayReach, TheSocketFileIsNamedAsTheSandboxNamesIt) {
  const fs::path folder = "/tmp/.X11-unix";
  const std::pair<const char*, std::optional<fs::path>> cases[] = {
      {":0", folder / "X0"},
      {":31.0", folder / "X31"},
      {":131", folder / "X131"},
      {"", std::nullopt},
      {":", std::nullopt},
      {":x", std::nullopt},
      {"localhost:10.0", std::nullopt},  // TCP, as ssh forwards it: no way in from the sandbox
      {"unix:0", std::nullopt},          // a path WebKit does not bind
      {"/tmp/launch-a1/org.xquartz:0", std::nullopt},
  };
  for (const auto& [display, file] : cases) {
    EXPECT_EQ(shell::platform::x11_socket_file(display), file) << display;
  }
}

TEST(DisplayReach, OnlyTheProgramsOwnServerBehindTheFileIsReachable) {
  const SocketPeer own{100, 0, 0};
  const fs::path file = "/tmp/.X11-unix/X31";
  struct Case {
    SocketFileProbe probe;
    const char* says;  // nullptr: reachable
  };
  const Case cases[] = {
      {{State::served, own, {}}, nullptr},
      {{State::served, {200, 0, 0}, {}},
       "is served by process 100 of user 0, but its socket file "
       "/tmp/.X11-unix/X31 by process 200 of user 0"},
      {{State::served, {100, 1000, 1000}, {}}, "by process 100 of user 1000"},
      {{State::missing, {}, {}}, "has no socket file /tmp/.X11-unix/X31"},
      {{State::not_served, {}, {}}, "that no server listens on"},
      // What cannot be told does not stop the program.
      {{State::unknown, {}, "Resource temporarily unavailable"}, nullptr},
  };
  for (const auto& c : cases) {
    auto problem = shell::platform::confined_x11_problem(":31", file, own, c.probe);
    if (!c.says) {
      EXPECT_FALSE(problem) << *problem;
      continue;
    }
    ASSERT_TRUE(problem) << c.says;
    EXPECT_NE(problem->find(c.says), std::string::npos) << *problem;
    EXPECT_EQ(problem->find('\n'), std::string::npos) << "one line";
  }
}

TEST(DisplayReach, ProbesRealSocketFiles) {
  velmora::testing::TempFolder folder;
  const fs::path file = folder.path() / "X7";
  EXPECT_EQ(shell::platform::probe_socket_file(file).state, State::missing);

  int listener = unix_socket(file, true);
  ASSERT_GE(listener, 0);
  auto served = shell::platform::probe_socket_file(file);
  EXPECT_EQ(served.state, State::served);
  EXPECT_EQ(served.server.pid, ::getpid());

  ::close(listener);  // the file stays, as a killed server leaves it
  EXPECT_EQ(shell::platform::probe_socket_file(file).state, State::not_served);
}

// The program's connection reaches one server (here through another path, as through the
// abstract socket), the display's file another one: a process of its own.
TEST(DisplayReach, AConnectionToAnotherServerThanTheFilesIsAProblem) {
  velmora::testing::TempFolder folder;
  const fs::path own_path = folder.path() / "own";
  int own_listener = unix_socket(own_path, true);
  ASSERT_GE(own_listener, 0);
  int connection = unix_socket(own_path, false);
  ASSERT_GE(connection, 0);

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    const int fd = unix_socket(folder.path() / "X7", true);
    const char byte = fd >= 0 ? 'y' : 'n';
    (void)!::write(ready[1], &byte, 1);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'y');
  auto problem = shell::platform::confined_x11_display_problem(connection, ":7", folder.path());
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->find("by process " + std::to_string(other)), std::string::npos) << *problem;

  // Its own server behind the file: nothing to say.
  ::unlink((folder.path() / "X7").c_str());
  int same = unix_socket(folder.path() / "X7", true);
  ASSERT_GE(same, 0);
  EXPECT_FALSE(shell::platform::confined_x11_display_problem(connection, ":7.0", folder.path()));
  EXPECT_TRUE(shell::platform::confined_x11_display_problem(connection, "unix:7", folder.path()));
  for (int fd : {same, connection, own_listener, ready[0], ready[1]}) ::close(fd);
}

}  // namespace
