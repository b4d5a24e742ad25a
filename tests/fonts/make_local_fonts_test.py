"""The local fonts' build step: which icons and weights it finds in the sources, what it refuses,
and that the icon font's cut holds the named icons' ligatures and no others."""

import sys
import tempfile
import unittest
from pathlib import Path

WEB = Path(__file__).resolve().parents[2] / "web"
sys.path.insert(0, str(WEB / "fonts"))

import make_local_fonts as fonts  # noqa: E402
from fontTools.ttLib import TTFont  # noqa: E402

KNOWN = {"pause", "play_arrow", "search", "home", "delete", "settings", "close"}


def source_tree(files):
    folder = tempfile.TemporaryDirectory()
    for name, text in files.items():
        path = Path(folder.name) / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return folder


class IconNames(unittest.TestCase):
    def test_names_reach_the_icons_through_choices_properties_and_tables(self):
        with source_tree(
            {
                "player/View.jsx": '<PlayerIcon name={paused ? "play_arrow" : "pause"} />',
                "app/Bar.jsx": 'const B = [{ label: "x", icon: "search" }];\n<Icon name={b.icon} />',
                "app/Title.jsx": '<Button icon=\'close\' onClick={f} />',
                "app/glyphs.js": "const G = { settings: `⚙` };\nexport const pick = (n) => G[n] ?? 'settings';",
                "app/Bar.test.jsx": '<Icon name="delete" />',
                "test_support/fake.jsx": '<Icon name="home" />',
            }
        ) as src:
            self.assertEqual(fonts.collect_icon_names(src, KNOWN), ["close", "pause", "play_arrow", "search", "settings"])

    def test_a_name_the_font_lacks_fails_the_build_with_its_place(self):
        for text in ['<Icon name="serach" />', '<PlayerIcon name={on ? "pause" : "pasue"} />', '<Entry icon="hme" />\n<Icon name={icon} />']:
            with self.subTest(text=text), source_tree({"a/B.jsx": "\n" + text}) as src:
                with self.assertRaisesRegex(fonts.BuildError, r"a/B\.jsx:2: (serach|pasue|hme)"):
                    fonts.collect_icon_names(src, KNOWN)

    def test_only_icon_names_are_checked(self):
        with source_tree(
            {
                "Form.jsx": '<Icon name="close" />\n<input name="user_name" />\n<Field name={on ? "a_b" : "c"} />',
                "slice.js": 'const page = "no_such_icon";',
            }
        ) as src:
            self.assertEqual(fonts.collect_icon_names(src, KNOWN), ["close"])


class Weights(unittest.TestCase):
    def test_weights_of_style_sheets_and_components(self):
        with source_tree(
            {
                "a.css": ".a { font-weight: 600; } .b { font-weight: bold } .c { font-weight: inherit; }",
                "B.jsx": "<div style={{ fontWeight: 800, color: 'red' }} />",
                "C.jsx": "<div style={{ fontWeight: '300' }} />",
                "a.test.jsx": "<div style={{ fontWeight: 100 }} />",
            }
        ) as src:
            self.assertEqual(fonts.collect_weights(src), [300, 400, 600, 700, 800])

    def test_a_weight_not_known_at_build_time_fails(self):
        for text in [".a { font-weight: var(--w); }", ".a { font-weight: bolder; }"]:
            with self.subTest(text=text), source_tree({"p/a.css": text}) as src:
                with self.assertRaisesRegex(fonts.BuildError, r"p/a\.css:1"):
                    fonts.collect_weights(src)


class IconCut(unittest.TestCase):
    def test_the_cut_holds_exactly_the_named_ligatures(self):
        source = WEB / "node_modules" / "material-symbols" / "material-symbols-rounded.woff2"
        with tempfile.TemporaryDirectory() as out:
            cut = Path(out) / "icons.woff2"
            fonts.cut_icon_font(source, ["home", "play_arrow", "search"], cut)
            font = TTFont(cut)
            # "home" and "search" share letters with hundreds of other icons: none of them stays.
            self.assertEqual(fonts.spelled_ligatures(font), {"home", "play_arrow", "search"})
            self.assertEqual([axis.axisTag for axis in font["fvar"].axes], ["opsz"])
            self.assertLess(cut.stat().st_size, 20000)


if __name__ == "__main__":
    unittest.main()
