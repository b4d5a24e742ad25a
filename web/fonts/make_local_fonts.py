#!/usr/bin/env python3
"""Local copies of the page's two web fonts, for when the web-font service cannot be reached.

make_local_fonts.py <web folder> <output folder>

Writes into the output folder:
- the Open Sans faces (Latin and Cyrillic) of every weight the style sheets and components use;
- Material Symbols Rounded cut to the icons the code names, ligatures kept;
- fonts.css, their @font-face rules under the families the style sheet names behind the service's.

Fails (exit 1) when the code names an icon that the font does not have, or a weight it cannot
tell, so that a missing glyph shows in the build instead of on screen.
"""

import io
import re
import sys
from pathlib import Path

from fontTools import subset
from fontTools.ttLib import TTFont
from fontTools.varLib import instancer

TEXT_FAMILY = "Velmora Open Sans"
ICON_FAMILY = "Velmora Material Symbols Rounded"
TEXT_SUBSETS = ("latin", "cyrillic")
ICON_FILE = "material-symbols-rounded-icons.woff2"
# The page draws icons upright in their default fill, grade and weight (the style sheet sets
# font-weight: normal on every icon); only the optical size follows the icon's font size.
ICON_AXES_PINNED = {"FILL": 0, "GRAD": 0, "wght": 400}

SOURCE_SUFFIXES = (".js", ".jsx")
STYLE_SUFFIXES = (".css", ".js", ".jsx")
# Tests and test support render nothing in the program.
SKIPPED = re.compile(r"(\.test\.jsx?$)|(^|/)test_support/")


class BuildError(Exception):
    pass


def source_files(src, suffixes):
    for path in sorted(Path(src).rglob("*")):
        relative = path.relative_to(src).as_posix()
        if path.is_file() and path.suffix in suffixes and not SKIPPED.search(relative):
            yield relative, path.read_text(encoding="utf-8")


# ---- icons ----

QUOTED_NAME = re.compile(r"""["'`]([a-z0-9_]+)["'`]""")
# An icon named where it is rendered: <Icon name="x">, icon="x" (a property that carries an
# icon's name to a component), or the quoted names inside name={...} / icon={...} (a choice).
ICON_ATTRIBUTE = re.compile(
    r"""(?:<(?:Icon|PlayerIcon)\b[^<>]*?\bname|\bicon)\s*=\s*(?:"([^"]*)"|'([^']*)'|\{([^{}]*)\})"""
)
ICON_COMPONENT = re.compile(r"<(?:Icon|PlayerIcon)\b|material-symbols-rounded")


def ligature_tables(font):
    for lookup in font["GSUB"].table.LookupList.Lookup:
        for table in lookup.SubTable:
            table = getattr(table, "ExtSubTable", table)
            if table.__class__.__name__ == "LigatureSubst":
                yield table


def spelled_ligatures(font):
    """The words that the icon font turns into icons, each spelled out from its letters."""
    letters = {glyph: chr(code) for code, glyph in font.getBestCmap().items()}
    words = set()
    for table in ligature_tables(font):
        for first, ligature_set in table.ligatures.items():
            for ligature in ligature_set:
                glyphs = [first, *ligature.Component]
                if all(g in letters for g in glyphs):
                    words.add("".join(letters[g] for g in glyphs))
    return words


def collect_icon_names(src, known):
    """Every icon name the code can render: each quoted word in the sources that is an icon of
    the font. Names reach the icon components through properties and tables (icon: "search",
    paused ? "play_arrow" : "pause"), so the scan takes every quoted word, not only those at the
    components; a page value that happens to be an icon's name costs one glyph more."""
    names = set()
    unknown = []
    for relative, text in source_files(src, SOURCE_SUFFIXES):
        names.update(word for word in QUOTED_NAME.findall(text) if word in known)
        if not ICON_COMPONENT.search(text):
            continue
        for match in ICON_ATTRIBUTE.finditer(text):
            double, single, expression = match.groups()
            literal = double if double is not None else single
            words = [literal] if literal is not None else QUOTED_NAME.findall(expression or "")
            for word in words:
                if re.fullmatch(r"[a-z0-9_]+", word or "") and word not in known:
                    line = text.count("\n", 0, match.start()) + 1
                    unknown.append(f"{relative}:{line}: {word}")
    if unknown:
        raise BuildError("icons the font does not have:\n  " + "\n  ".join(unknown))
    return sorted(names)


def cut_icon_font(source, names, out):
    font = TTFont(source)
    letters = {glyph: chr(code) for code, glyph in font.getBestCmap().items()}
    # Keep only the ligatures of the icons named; the cut then keeps their glyphs and the letters
    # they are spelled with, and nothing else.
    wanted = set(names)
    for table in ligature_tables(font):
        for first in list(table.ligatures):
            kept = [
                ligature
                for ligature in table.ligatures[first]
                if "".join(letters.get(g, "\0") for g in [first, *ligature.Component]) in wanted
            ]
            if kept:
                table.ligatures[first] = kept
            else:
                del table.ligatures[first]
    unicodes = sorted({ord(c) for name in names for c in name})

    def cut(font, glyph_names):
        options = subset.Options()
        options.layout_features = ["*"]
        options.name_IDs = ["*"]
        options.notdef_outline = True
        options.glyph_names = glyph_names
        subsetter = subset.Subsetter(options)
        subsetter.populate(unicodes=unicodes)
        subsetter.subset(font)

    cut(font, True)
    axes = {axis.axisTag for axis in font["fvar"].axes}
    font = instancer.instantiateVariableFont(font, {k: v for k, v in ICON_AXES_PINNED.items() if k in axes})
    # Pinning the fill drops its alternates' substitutions; a second cut, of the font as saved,
    # drops their glyphs.
    pinned = io.BytesIO()
    font.save(pinned)
    pinned.seek(0)
    font = TTFont(pinned)
    cut(font, False)
    font.flavor = "woff2"
    font.save(out)
    missing = sorted(wanted - spelled_ligatures(TTFont(out)))
    if missing:
        raise BuildError("the icon font's cut lost " + ", ".join(missing))


# ---- text ----

WEIGHT = re.compile(r"""(?:font-weight|fontWeight)\s*:\s*["']?([^;,}"'\s]+)""")
WEIGHT_WORDS = {"normal": 400, "bold": 700}


def collect_weights(src):
    # 400 is the default and 700 what bold elements and headings take without a rule.
    weights = {400, 700}
    unknown = []
    for relative, text in source_files(src, STYLE_SUFFIXES):
        for match in WEIGHT.finditer(text):
            value = match.group(1)
            if value.isdigit():
                weights.add(int(value))
            elif value in WEIGHT_WORDS:
                weights.add(WEIGHT_WORDS[value])
            elif value not in ("inherit", "initial", "unset"):
                line = text.count("\n", 0, match.start()) + 1
                unknown.append(f"{relative}:{line}: {value}")
    if unknown:
        raise BuildError("font weights that cannot be told at build time:\n  " + "\n  ".join(unknown))
    return sorted(weights)


UNICODE_RANGE = re.compile(r"/\*\s*open-sans-(\w+)-(\d+)-normal\s*\*/[^}]*unicode-range:\s*([^;]+);", re.S)


def text_faces(package, weights):
    """(file, weight, unicode range) of each upright face of the package for our subsets."""
    faces = []
    for weight in weights:
        sheet = package / f"{weight}.css"
        if not sheet.is_file():
            raise BuildError(f"Open Sans has no weight {weight}")
        ranges = {name: text_range for name, w, text_range in UNICODE_RANGE.findall(sheet.read_text()) if w == str(weight)}
        for name in TEXT_SUBSETS:
            if name not in ranges:
                raise BuildError(f"Open Sans {weight} has no {name} face")
            faces.append((f"open-sans-{name}-{weight}-normal.woff2", weight, ranges[name].strip()))
    return faces


# ---- output ----


def font_face(family, file, weight, display, unicode_range=None):
    lines = [
        "@font-face {",
        f'  font-family: "{family}";',
        "  font-style: normal;",
        f"  font-weight: {weight};",
        f"  font-display: {display};",
        f'  src: url("./{file}") format("woff2");',
    ]
    if unicode_range:
        lines.append(f"  unicode-range: {unicode_range};")
    return "\n".join(lines + ["}"])


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    web, out = Path(argv[1]), Path(argv[2])
    src, modules = web / "src", web / "node_modules"
    out.mkdir(parents=True, exist_ok=True)
    try:
        icon_source = modules / "material-symbols" / "material-symbols-rounded.woff2"
        names = collect_icon_names(src, spelled_ligatures(TTFont(icon_source)))
        cut_icon_font(icon_source, names, out / ICON_FILE)
        package = modules / "@fontsource" / "open-sans"
        faces = text_faces(package, collect_weights(src))
    except BuildError as error:
        print(f"make_local_fonts: {error}", file=sys.stderr)
        return 1
    rules = []
    for file, weight, unicode_range in faces:
        (out / file).write_bytes((package / "files" / file).read_bytes())
        rules.append(font_face(TEXT_FAMILY, file, weight, "swap", unicode_range))
    rules.append(font_face(ICON_FAMILY, ICON_FILE, 400, "block"))
    header = "/* Local copies of the web fonts, behind the service's families. Generated. */\n"
    (out / "fonts.css").write_text(header + "\n".join(rules) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
