import js from "@eslint/js";
import react_hooks from "eslint-plugin-react-hooks";
import globals from "globals";

// rules-of-hooks takes only `useX` names for hooks; ours are snake_case (`use_player`), so every
// React hook inside one is reported as "called in function \"use_...\" that is neither a React
// function component nor a custom React Hook function". This keeps the rule and drops exactly that
// report for functions named use_*; its other checks (a hook called conditionally, in a loop, after
// an early return, in a callback) stay in force for components.
const snake_case_hook = /^React Hook "[^"]*" is called in function "use_\w*" that is neither /;
const rules_of_hooks = react_hooks.rules["rules-of-hooks"];
const local_plugin = {
  rules: {
    "rules-of-hooks": {
      meta: rules_of_hooks.meta,
      create(context) {
        const filtered = Object.create(context, {
          report: {
            value: (report) => {
              if (!snake_case_hook.test(report.message ?? "")) context.report(report);
            },
          },
        });
        return rules_of_hooks.create(filtered);
      },
    },
  },
};

// Lint of the web interface's sources, run by scripts/test.sh ("web lint"); any error fails it.
// Each kind of file gets the globals of the place it runs in, so that a name used without its
// import (a ReferenceError at run time) is an error here.
export default [
  { ignores: ["dist/**", "node_modules/**"] },
  js.configs.recommended,
  {
    files: ["**/*.{js,jsx}"],
    languageOptions: {
      ecmaVersion: "latest",
      sourceType: "module",
      parserOptions: { ecmaFeatures: { jsx: true } },
    },
    linterOptions: { reportUnusedDisableDirectives: "error" },
    rules: {
      // An argument named only to document it is fine when a leading _ marks it. `React` is
      // imported by habit in components; the build's automatic JSX runtime does not need it.
      "no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^React$", caughtErrors: "none" }],
    },
  },
  // The page: the web view's browser globals.
  {
    files: ["src/**/*.{js,jsx}"],
    languageOptions: { globals: { ...globals.browser } },
  },
  {
    files: ["src/**/*.{js,jsx}"],
    plugins: { "react-hooks": react_hooks, local: local_plugin },
    rules: {
      "local/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
    },
  },
  // The scripts the shell injects at document start: plain scripts in the page, whose options the
  // shell writes in place of __VELMORA_PAGE_OPTIONS__.
  {
    files: ["page_scripts/**/*.js"],
    ignores: ["page_scripts/**/*.test.js", "page_scripts/test_support/**"],
    languageOptions: {
      sourceType: "script",
      globals: { ...globals.browser, __VELMORA_PAGE_OPTIONS__: "readonly" },
    },
  },
  // Unit tests and their support run under vitest in node (some with jsdom's window); vitest's
  // names are imported, not globals, as the vitest configuration sets no globals.
  {
    files: ["**/*.test.{js,jsx}", "src/test_support/**", "page_scripts/test_support/**"],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  // Build configuration and tools run in node.
  {
    files: ["*.config.js", "fonts/**/*.js"],
    languageOptions: { globals: { ...globals.node } },
  },
];
