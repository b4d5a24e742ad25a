/*
 * Checks the values that config::build_configuration and config::build_app_context return: the
 * product identity and version, the single undecorated main window, the two plugin settings with
 * the updater placeholders left as written, the package fields, the 32x32 RGBA default icon and
 * the shape of the application id constant. Each test builds its own value, so nothing carries
 * over between tests.
 */
#include <gtest/gtest.h>

#include "config/app_context.hpp"
#include "config/hosts.hpp"

namespace {

TEST(Configuration, IdentityVersionAndTheOneFramelessWindow) {
  auto c = config::build_configuration();
  EXPECT_EQ(c.product_name, "velmora");
  EXPECT_EQ(c.version, "1.3.0");
  EXPECT_EQ(c.identifier, "net.velmora.papp");
  // ASSERT rather than EXPECT, because the lines after it read windows[0], which would be out of
  // range if the list were empty.
  ASSERT_EQ(c.windows.size(), 1u);
  const auto& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.width, 1024);
  EXPECT_EQ(w.height, 650);
  EXPECT_EQ(w.min_width, 1024);
  EXPECT_EQ(w.min_height, 650);
  // The optional size limits and the position are all unset, so the window has no cap and no
  // placement; it only has a minimum equal to its starting size.
  EXPECT_FALSE(w.max_width || w.max_height || w.x || w.y);
  EXPECT_FALSE(w.decorations);
  EXPECT_TRUE(w.shadow && w.resizable && w.maximizable && w.minimizable && w.closable);
  EXPECT_FALSE(w.center || w.fullscreen || w.maximized || w.use_https_scheme);
  // The title is built from kProductWebAddress plus a fixed suffix, so a change to that constant
  // changes the expected title too.
  EXPECT_EQ(w.title, std::string(config::kProductWebAddress) + " - аниме платформа");
  EXPECT_FALSE(c.security.csp || c.security.dev_csp);
  EXPECT_EQ(c.packaging.webview_install_mode, shell::WebviewInstallMode::DownloadBootstrapper);
}

TEST(Configuration, PluginSettingsKeepThePlaceholdersLiterally) {
  auto c = config::build_configuration();
  ASSERT_EQ(c.plugins.size(), 2u);
  // dump() gives compact JSON with no spaces, so this compares the exact text of the deep-link
  // settings: one desktop scheme and nothing more.
  EXPECT_EQ(c.plugins.at("deep-link").dump(), R"({"desktop":{"schemes":["velm"]}})");
  const auto& updater = c.plugins.at("updater");
  ASSERT_EQ(updater["endpoints"].size(), 1u);
  std::string endpoint = updater["endpoints"][0];
  // The {{target}} and {{arch}} markers must stay as literal text, because the configuration does
  // not fill them in.
  EXPECT_EQ(endpoint, std::string("https://") + config::kUpdateHost +
                          "/veriz/{{target}}/{{arch}}/manifest.json");
  // Only the length of the key text is checked here, not its content.
  EXPECT_EQ(updater["pubkey"].get<std::string>().size(), 152u);
  EXPECT_EQ(updater["windows"]["installMode"], "passive");
}

TEST(Configuration, PackageIdentityAndIcon) {
  auto context = config::build_app_context();
  EXPECT_EQ(context.package.name, "velmora");
  EXPECT_EQ(context.package.version.major, 1);
  EXPECT_EQ(context.package.version.minor, 3);
  EXPECT_EQ(context.package.version.patch, 0);
  EXPECT_EQ(context.package.description.size(), 11u);
  EXPECT_EQ(context.package.crate_name, "app");
  const auto& icon = context.default_window_icon;
  ASSERT_EQ(icon.rgba.size(), 4096u);
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  // Pixels are stored row by row, four bytes each, with alpha last. Pixel (x, y) starts at (y*32 +
  // x)*4, so the alpha of (16, 16) is byte 2115.
  auto alpha = [&](int x, int y) { return icon.rgba[(y * 32 + x) * 4 + 3]; };
  // All four corners must be fully transparent, while the centre checked next is fully opaque.
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(alpha(x, y), 0);
  EXPECT_EQ(alpha(16, 16), 255);
  // The star is pink: more red than green somewhere near its centre.
  const auto* star = &icon.rgba[(12 * 32 + 20) * 4];
  // Byte 0 is the red channel and byte 1 the green channel of pixel (20, 12), which starts at
  // (12*32 + 20)*4 = 1616.
  EXPECT_GT(star[0], 200);
  EXPECT_LT(star[1], 140);
}

TEST(Configuration, TheDiscordApplicationIdIsNineteenDigits) {
  std::string id = config::kDiscordApplicationId;
  // find_first_not_of returns npos only when every character is a decimal digit, so together with
  // the size check this requires exactly 19 digits.
  EXPECT_EQ(id.size(), 19u);
  EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos);
}

}  // namespace
