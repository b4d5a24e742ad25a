import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { local_fonts } from "./fonts/local_fonts.js";

// The build gives index.html, one style sheet and the page's script under assets/ (content-tagged
// names), two chunks that the page loads later: the pages behind the sign-in page (pages-*.js,
// once the first screen has painted) and the player engine (engine-*.js, when a player opens),
// the page icon and the local fonts' files. Everything else is inlined; the fonts stay files of
// their own so that the page loads only the faces it draws with.
const host = (name, fallback) => JSON.stringify(process.env[name] || fallback);

export default defineConfig({
  plugins: [react(), local_fonts()],
  base: "/",
  define: {
    __SITE_API_HOST__: host("VELMORA_SITE_API_HOST", "127.0.0.1:27801"),
    __RESOURCE_HOST__: host("VELMORA_RESOURCE_HOST", "127.0.0.1:27802"),
    __MAKER_API_HOST__: host("VELMORA_MAKER_API_HOST", "127.0.0.1:27803"),
    __SHORT_ALIAS_HOST__: host("VELMORA_SHORT_ALIAS_HOST", "127.0.0.1:27804"),
    __WEB_ORIGIN_HOST__: host("VELMORA_WEB_ORIGIN_HOST", "127.0.0.1:27805"),
    __MEDIA_HOST__: host("VELMORA_MEDIA_HOST", "127.0.0.1:27806"),
    __IMAGE_PROXY_HOST__: host("VELMORA_IMAGE_PROXY_HOST", "127.0.0.1:27807"),
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: (file) => !file.endsWith(".woff2"),
    cssCodeSplit: false,
    modulePreload: false,
    sourcemap: false,
    // The page's script holds the whole frame and the sign-in page, so its size is expected.
    chunkSizeWarningLimit: 8000,
    rollupOptions: {
      output: {
        entryFileNames: "assets/index-[hash].js",
        chunkFileNames: (chunk) => (chunk.name === "pages" ? "assets/pages-[hash].js" : "assets/engine-[hash].js"),
        assetFileNames: (asset) =>
          asset.names.some((name) => name.endsWith(".woff2")) ? "assets/[name]-[hash][extname]" : "assets/index-[hash][extname]",
      },
    },
  },
  test: {
    environment: "node",
    // page_scripts/: the scripts the shell injects into the page, outside the build.
    include: ["src/**/*.test.{js,jsx}", "page_scripts/**/*.test.js"],
    // A loaded two-core machine runs a component test's fake-timer steps several times slower
    // than an idle one; the default 5 s made them fail there, not the code.
    testTimeout: 30000,
  },
});
