#!/usr/bin/env python3
"""Generates the manual from doc/manual.md: doc/help.html (the window's help, bundled into
vesk) and the man pages doc/vesk.1 and doc/vesk-run.1.

    scripts/gen_manual.py                       write the three files
    scripts/gen_manual.py --check [--vesk-run PATH]
                                                fail when a file is not what the source
                                                gives, when a compile message of
                                                src/frontend/messages.h is not in the
                                                manual, or (with PATH) when an option of
                                                `vesk-run --help` is not

The source is a small markup: "# ", "## ", "### " headings (a heading may end in
"{#anchor man=PAGE,...}": the section, with its subsections, then also goes into those man
pages), paragraphs with `code`, **bold**, *italic*, [text](#anchor) and {{label}} (a
button's text as src/workbench/controls.h writes it, "&" before the mnemonic: underlined
in HTML, left out in the man pages), "- " lists,
"| a | b |" tables (the second line "|---|"), ``` blocks, <!-- comments --> (from a line
that starts with "<!--" to the line that ends with "-->"), and these lines:

    @man PAGE SECTION DESCRIPTION   declares a man page
    @example NAME                   examples/NAME: the program, the goal, the command, its
                                    input and what it prints, taken from the files that
                                    the example test checks (NAME.out, NAME.args, ...)
"""
import html
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = os.path.join(ROOT, "doc", "manual.md")
EXAMPLES = os.path.join(ROOT, "examples")


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def read_if(path):
    return read(path) if os.path.exists(path) else None


# ---- parsing: the source as a list of blocks ----

class Heading:
    def __init__(self, level, text, anchor, pages):
        self.level, self.text, self.anchor, self.pages = level, text, anchor, pages


def slug(text):
    return re.sub(r"[^a-z0-9]+", "-", text.lower()).strip("-")


def parse(text):
    blocks, pages = [], []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if not line.strip():
            i += 1
        elif line.startswith("<!--"):
            while not lines[i].rstrip().endswith("-->"):
                i += 1
                if i == len(lines):
                    sys.exit("gen_manual: a comment of doc/manual.md is not closed by -->")
            i += 1
        elif line.startswith("@man "):
            name, section, description = line[5:].split(" ", 2)
            pages.append((name, section, description))
            i += 1
        elif line.startswith("@example "):
            blocks.append(("example", line[9:].strip()))
            i += 1
        elif line.startswith("#"):
            m = re.match(r"(#+) (.*?)(?:\s*\{([^}]*)\})?$", line)
            level, title, attrs = len(m.group(1)), m.group(2), m.group(3) or ""
            anchor, heading_pages = slug(title), []
            for attr in attrs.split():
                if attr.startswith("#"):
                    anchor = attr[1:]
                elif attr.startswith("man="):
                    heading_pages = attr[4:].split(",")
            blocks.append(("heading", Heading(level, title, anchor, heading_pages)))
            i += 1
        elif line.startswith("```"):
            j = i + 1
            while not lines[j].startswith("```"):
                j += 1
            blocks.append(("pre", "\n".join(lines[i + 1:j]) + "\n"))
            i = j + 1
        elif line.startswith("|"):
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                cells = [c.strip().replace("\\|", "|")
                         for c in re.split(r"(?<!\\) \| ", lines[i].strip()[1:-1])]
                if not re.match(r"^\|[-| ]+\|$", lines[i].strip()):
                    rows.append(cells)
                i += 1
            blocks.append(("table", rows))
        elif line.startswith("- "):
            items = []
            while i < len(lines) and (lines[i].startswith("- ") or lines[i].startswith("  ")):
                if lines[i].startswith("- "):
                    items.append(lines[i][2:])
                else:
                    items[-1] += " " + lines[i].strip()
                i += 1
            blocks.append(("list", items))
        else:
            para = []
            while i < len(lines) and lines[i].strip() and (
                    not para or not re.match(r"#|\||@|```|- ", lines[i])):
                para.append(lines[i].strip())
                i += 1
            blocks.append(("para", " ".join(para)))
    return blocks, pages


class Example:
    """examples/NAME as the example test runs it."""

    def __init__(self, name):
        base = os.path.join(EXAMPLES, name)
        self.name = name
        self.out = read_if(base + ".out")
        if self.out is None:
            sys.exit(f"gen_manual: @example {name}: examples/{name}.out is missing")
        args_text = read_if(base + ".args")
        self.args = args_text.rstrip("\n").split("\n") if args_text else [name + ".vkp"]
        self.err = read_if(base + ".err") or ""
        self.input = read_if(base + ".in")
        code = read_if(base + ".code")
        self.code = int(code) if code else 0
        self.program = next(a for a in self.args if a.endswith(".vkp"))
        self.goal_text = None
        if "-g" in self.args:
            self.goal_text = self.args[self.args.index("-g") + 1]
        self.files = []
        if os.path.isdir(base + ".files"):
            for f in sorted(os.listdir(base + ".files")):
                self.files.append((f, read(os.path.join(base + ".files", f))))

    def command(self):
        words = []
        for a in self.args:
            words.append("'" + a + "'" if re.search(r"[^-\w.,=/]", a) else a)
        line = "vesk-run " + " ".join(words)
        if self.input is not None:
            line += f" < {self.name}.in"
        return line

    def goal_file(self):
        if self.goal_text is not None:
            return None
        goal = self.program[:-1] + "g"
        return goal, read(os.path.join(EXAMPLES, goal))

    def parts(self):
        """(caption, text) pairs, in the order they are shown."""
        parts = [(f"examples/{self.program}", read(os.path.join(EXAMPLES, self.program)))]
        goal = self.goal_file()
        if goal:
            parts.append((f"examples/{goal[0]}", goal[1]))
        if self.input is not None:
            parts.append((f"examples/{self.name}.in (what the user types)", self.input))
        shown = "$ " + self.command() + "\n" + self.out
        if self.code:
            shown += f"$ echo $?\n{self.code}\n"
        parts.append(("Running it", shown))
        if self.err:
            parts.append(("Standard error", self.err))
        for f, text in self.files:
            parts.append((f"The file {f} it writes", text))
        return parts


# ---- HTML ----

# The inline markup: `code`, **bold**, *italic*, [text](#anchor), {{label}}.
INLINE = re.compile(r"`([^`]+)`|\*\*(.+?)\*\*|\*(.+?)\*|\[([^\]]+)\]\(([^)]+)\)|\{\{(.+?)\}\}")


def labels_in(text):
    """The {{label}} texts of a manual source, as written (with their "&")."""
    return re.findall(r"\{\{(.+?)\}\}", text)


def label_parts(label):
    """A button text split at its mnemonic: (before, letter, after); letter is "" when the
    text has none. "&&" stands for one "&"."""
    m = re.search(r"(?<!&)&([^&])", label)
    if not m:
        return label.replace("&&", "&"), "", ""
    return (label[:m.start()].replace("&&", "&"), m.group(1),
            label[m.end():].replace("&&", "&"))


def html_label(label):
    before, letter, after = label_parts(label)
    if not letter:
        return html.escape(before, quote=False)
    return (html.escape(before, quote=False) + "<u>" + html.escape(letter, quote=False) +
            "</u>" + html.escape(after, quote=False))


def html_inline(text):
    out, pos = [], 0
    for m in INLINE.finditer(text):
        out.append(html.escape(text[pos:m.start()], quote=False))
        if m.group(6) is not None:
            out.append(html_label(m.group(6)))
        elif m.group(1) is not None:
            out.append("<code>" + html.escape(m.group(1), quote=False) + "</code>")
        elif m.group(2) is not None:
            out.append("<b>" + html_inline(m.group(2)) + "</b>")
        elif m.group(3) is not None:
            out.append("<i>" + html_inline(m.group(3)) + "</i>")
        else:
            out.append(f'<a href="{m.group(5)}">{html_inline(m.group(4))}</a>')
        pos = m.end()
    out.append(html.escape(text[pos:], quote=False))
    return "".join(out)


def to_html(blocks):
    body, contents, title = [], [], "VESK"
    for kind, value in blocks:
        if kind == "heading":
            h = value
            if h.level == 1:
                title = h.text
                body.append(f"<h1>{html_inline(h.text)}</h1>")
                continue
            if h.level == 2:
                contents.append(f'<li><a href="#{h.anchor}">{html_inline(h.text)}</a></li>')
            body.append(f'<h{h.level}><a name="{h.anchor}"></a>{html_inline(h.text)}</h{h.level}>')
        elif kind == "para":
            body.append(f"<p>{html_inline(value)}</p>")
        elif kind == "pre":
            body.append(f"<pre>{html.escape(value, quote=False)}</pre>")
        elif kind == "list":
            body.append("<ul>\n" + "\n".join(f"<li>{html_inline(i)}</li>" for i in value) + "\n</ul>")
        elif kind == "table":
            rows = [f"<tr>{''.join(f'<th>{html_inline(c)}</th>' for c in value[0])}</tr>"]
            for row in value[1:]:
                rows.append(f"<tr>{''.join(f'<td>{html_inline(c)}</td>' for c in row)}</tr>")
            body.append('<table border="1" cellpadding="3" cellspacing="0">\n' +
                        "\n".join(rows) + "\n</table>")
        elif kind == "example":
            ex = Example(value)
            for caption, text in ex.parts():
                body.append(f'<p class="example"><i>{html.escape(caption, quote=False)}</i></p>')
                body.append(f'<pre class="example">{html.escape(text, quote=False)}</pre>')
    # The table of contents follows the first paragraph after the title.
    title_at = next((i for i, b in enumerate(body) if b.startswith("<h1>")), 0)
    first = next(i for i, b in enumerate(body) if i > title_at and b.startswith("<p>")) + 1
    body[first:first] = ['<h2><a name="contents"></a>Contents</h2>',
                         "<ul>\n" + "\n".join(contents) + "\n</ul>"]
    head = ("<!DOCTYPE html>\n<!-- Generated from doc/manual.md by scripts/gen_manual.py;"
            " edit the source, not this file. -->\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
            f"<title>{html.escape(title)}</title>\n<style>\n"
            "pre { background: #f4f4f4; }\np.example { margin-bottom: 0; }\n"
            "</style>\n</head>\n<body>\n")
    return head + "\n".join(body) + "\n</body>\n</html>\n"


# ---- roff ----

def roff_escape(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return text.replace("\u00d7", "\\(mu").replace("\u00b1", "\\(+-")


def roff_line_start(line):
    return "\\&" + line if line[:1] in (".", "'") else line


def roff_inline(text):
    out, pos = [], 0
    for m in INLINE.finditer(text):
        out.append(roff_escape(text[pos:m.start()]))
        if m.group(6) is not None:
            out.append(roff_escape("".join(label_parts(m.group(6)))))
        elif m.group(1) is not None:
            out.append("\\fB" + roff_escape(m.group(1)) + "\\fR")
        elif m.group(2) is not None:
            out.append("\\fB" + roff_inline(m.group(2)) + "\\fR")
        elif m.group(3) is not None:
            out.append("\\fI" + roff_inline(m.group(3)) + "\\fR")
        else:
            out.append(roff_inline(m.group(4)))
        pos = m.end()
    out.append(roff_escape(text[pos:]))
    return "".join(out)


def roff_pre(text):
    lines = [roff_line_start(roff_escape(l)) for l in text.rstrip("\n").split("\n")]
    return ".PP\n.nf\n.RS 4\n" + "\n".join(lines) + "\n.RE\n.fi"


def to_man(blocks, page, section, description, pages):
    out = [f'.\\" Generated from doc/manual.md by scripts/gen_manual.py; edit the source.',
           f'.TH {page.upper()} {section} "" "VESK" "VESK manual"',
           ".SH NAME", f"{roff_escape(page)} \\- {roff_escape(description)}"]
    inside = None  # level of the heading whose section is being copied
    promote = False  # its subsections are the page's sections
    for n, (kind, value) in enumerate(blocks):
        if kind == "heading":
            if inside is not None and value.level <= inside:
                inside = None
            if inside is None and page in value.pages:
                inside = value.level
                promote = n + 1 < len(blocks) and blocks[n + 1][0] == "heading"
                if not promote:
                    out.append(".SH " + roff_inline(value.text.upper()))
            elif inside is not None and promote and value.level == inside + 1:
                out.append(".SH " + roff_inline(value.text.upper()))
            elif inside is not None:
                out.append(".SS " + roff_inline(value.text))
            continue
        if inside is None:
            continue
        if kind == "para":
            out.append(".PP\n" + roff_line_start(roff_inline(value)))
        elif kind == "pre":
            out.append(roff_pre(value))
        elif kind == "list":
            for item in value:
                out.append('.IP "\\(bu" 3\n' + roff_line_start(roff_inline(item)))
        elif kind == "table":
            for row in value[1:]:
                out.append(".TP\n" + roff_line_start(roff_inline(row[0])) + "\n" +
                           roff_line_start(" \\(em ".join(roff_inline(c) for c in row[1:])))
        elif kind == "example":
            for caption, text in Example(value).parts():
                out.append(".PP\n\\fI" + roff_escape(caption) + "\\fR")
                out.append(roff_pre(text))
    others = [f"\\fB{roff_escape(p)}\\fR({s})" for p, s, _ in pages if p != page]
    out.append(".SH SEE ALSO\n" + ", ".join(others) + "; the whole manual, installed as "
               "\\fI/usr/share/doc/vesk/help.html\\fR, is shown by the Help button of "
               "\\fBvesk\\fR.")
    return "\n".join(out) + "\n"


# ---- checks ----

def messages():
    """The message texts of src/frontend/messages.h, without the line ends of headers."""
    text = read(os.path.join(ROOT, "src", "frontend", "messages.h"))
    found = []
    for m in re.finditer(r'constexpr const char\* (\w+) =\s*"((?:[^"\\]|\\.)*)"', text):
        found.append((m.group(1), m.group(2).replace("\\r\\n", "").replace("\\\\", "\\").strip()))
    return found


def window_texts():
    """Every text a control of the window starts with or changes to, from
    src/workbench/controls.h (the label constants and the control table's texts)."""
    text = read(os.path.join(ROOT, "src", "workbench", "controls.h"))
    found = set(re.findall(r'constexpr const char\* k\w+ = "((?:[^"\\]|\\.)*)"', text))
    found.update(re.findall(r'X\(\w+, \d+, \w+, "((?:[^"\\]|\\.)*)"', text))
    return found


def inline_texts(blocks):
    """The texts of the blocks that take inline markup: paragraphs, list items, table cells."""
    for kind, value in blocks:
        if kind == "para":
            yield value
        elif kind == "list":
            yield from value
        elif kind == "table":
            for row in value:
                yield from row


def bare_labels(blocks):
    """Button texts written with their "&" outside {{...}}: they would be printed with it."""
    found = []
    for text in inline_texts(blocks):
        prose = re.sub(r"`[^`]*`|\{\{.+?\}\}", " ", text)
        found += re.findall(r"\S*(?:(?<![\w&])&[A-Za-z]|[A-Za-z]&[A-Za-z])\S*", prose)
    return found


def runner_options(vesk_run):
    """The options `vesk-run --help` names; exits when the runner cannot say them."""
    try:
        done = subprocess.run([vesk_run, "--help"], capture_output=True, text=True)
    except OSError as e:
        sys.exit(f"gen_manual: cannot run {vesk_run} --help: {e.strerror}")
    if done.returncode != 0 or not done.stdout.strip():
        sys.exit(f"gen_manual: {vesk_run} --help ended with status {done.returncode}"
                 f"{' and printed nothing' if not done.stdout.strip() else ''}:\n{done.stderr}")
    return sorted(set(re.findall(r"(?<![\w-])(--?[a-z][a-z-]*)", done.stdout.split("Exit codes:")[0])))


def main():
    args = sys.argv[1:]
    check = "--check" in args
    vesk_run = args[args.index("--vesk-run") + 1] if "--vesk-run" in args else None
    source = read(SOURCE)
    blocks, pages = parse(source)
    outputs = {os.path.join("doc", "help.html"): to_html(blocks)}
    for page, section, description in pages:
        outputs[os.path.join("doc", f"{page}.{section}")] = to_man(blocks, page, section,
                                                                  description, pages)
    if not check:
        for path, text in outputs.items():
            with open(os.path.join(ROOT, path), "w", encoding="utf-8") as f:
                f.write(text)
        return 0
    failures = []
    for path, text in outputs.items():
        if read_if(os.path.join(ROOT, path)) != text:
            failures.append(f"{path} is not what doc/manual.md gives: run scripts/gen_manual.py")
    # The manual's text as a reader sees it (examples included).
    shown = html.unescape(re.sub(r"<[^>]+>", " ", outputs[os.path.join("doc", "help.html")]))
    for name, message in messages():
        if message not in shown:
            failures.append(f"the compile message {name} ({message!r}) is not in the manual")
    # The help file starts with its title (a comment of the source must not leak into it).
    page = outputs[os.path.join("doc", "help.html")]
    if not page.split("<body>\n", 1)[1].startswith("<h1>"):
        failures.append("doc/help.html does not begin with the manual's title")
    for label in bare_labels(blocks):
        failures.append(f"{label!r}: write a button's text as {{{{...}}}}, so that its & is not printed")
    texts = window_texts()
    for label in sorted(set(labels_in(source))):
        if label not in texts:
            failures.append(f"the button label {{{{{label}}}}} is not a text of the window"
                            " (src/workbench/controls.h)")
    if vesk_run:
        for option in runner_options(vesk_run):
            if not re.search(r"(?<![\w-])" + re.escape(option) + r"(?![\w-])", shown):
                failures.append(f"the vesk-run option {option} is not in the manual")
    for f in failures:
        print("gen_manual: " + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
