#!/usr/bin/env python3
"""Reads an exported report back with readers that are not the workstation's own, and prints
what it found as JSON on stdout:

  rows   the table rows, each a list of cell texts as a reader shows them
  raw    spreadsheets only: the same rows with the cells' stored values (numbers unformatted,
         dates in the reader's own date form), so a typed cell can be told from a text
  calc   CSV only: the rows as LibreOffice Calc shows them after opening the file (";",
         UTF-8), so a field it would take for a formula shows as one
  text   formats read as running text (RTF, ODT, PDF): the whole text
  notes  facts about the file (byte order mark, character set, aligned columns)

  retries  conversions that died by a signal and were run once more (the test reports them)

usage: read_export.py FORMAT FILE WORKDIR
WORKDIR holds LibreOffice's private profiles and its conversions, so runs do not clash.

FORMAT "pages" prints the pages instead, as a printer would give them: a PDF as it is, an RTF
or ODT printed to PDF by LibreOffice; each page with its page numbers ("стр. N из M") and the
running numbers of the data rows on it, as pdftotext reads them, and whether the numbers stand
above the rows:
  {"pages": [{"numbers": ["стр. 1 из 4"], "rows": [1, 2, ...], "numbers_above_rows": true}, ...]}
"""
import contextlib
import csv
import html.parser
import io
import json
import os
import re
import subprocess
import sys
import zipfile


# Conversions that died by a signal and were run again, as the test's output shows them.
retries = []


@contextlib.contextmanager
def libreoffice_lock():
    """One LibreOffice at a time for the account: every start with a new profile is a first
    start, and two first starts at once share the account's caches and settings (dconf, the
    font and configuration caches). The lock lives beside those caches, so that every run of
    the tests by this account takes the same one."""
    try:
        import fcntl
    except ImportError:   # not POSIX: no lock
        yield
        return
    folder = os.path.join(os.environ.get('XDG_CACHE_HOME') or os.path.expanduser('~/.cache'),
                          'verizoriviz-tests')
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, 'libreoffice.lock'), 'a') as f:
        fcntl.flock(f, fcntl.LOCK_EX)
        try:
            yield
        finally:
            fcntl.flock(f, fcntl.LOCK_UN)


def killing_signal(code):
    """The signal that ended a process, or 0: Python gives -N, and the soffice script passes a
    killed soffice.bin on as a shell does, 128 + N."""
    if code < 0:
        return -code
    if 128 < code <= 128 + 64:
        return code - 128
    return 0


def soffice(workdir, src, target, outdir, infilter=None):
    base = os.path.splitext(os.path.basename(src))[0]
    ext = target.split(':')[0]
    result = os.path.join(outdir, base + '.' + ext)
    what = 'soffice --convert-to %s of %s' % (ext, os.path.basename(src))
    with libreoffice_lock():
        for attempt in (1, 2):
            # A profile of its own for each start: a killed start may leave its profile half made.
            profile = os.path.join(os.path.abspath(workdir), 'lo-profile' + ('' if attempt == 1 else '-retry'))
            with contextlib.suppress(FileNotFoundError):
                os.remove(result)
            opts = ['--infilter=' + infilter] if infilter else []
            run = subprocess.run(['soffice', '-env:UserInstallation=file://' + profile, '--headless',
                                  '--norestore'] + opts + ['--convert-to', target, '--outdir', outdir, src],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=240)
            sig = killing_signal(run.returncode)
            if sig and attempt == 1:
                # Once only: a second death is a real failure and fails the test.
                retries.append('%s died by signal %d (exit %d), run once more; its output: %s'
                               % (what, sig, run.returncode, run.stdout.decode('utf-8', 'replace').strip()))
                print('read_export: ' + retries[-1], file=sys.stderr)
                continue
            break
    if run.returncode != 0:
        sys.exit('%s failed with exit %d%s; its output:\n%s'
                 % (what, run.returncode, ' after a retry' if attempt == 2 else '',
                    run.stdout.decode('utf-8', 'replace')))
    with open(result, 'rb') as f:
        return f.read()


def csv_rows(data):
    return [row for row in csv.reader(io.StringIO(data, newline=''), delimiter=';')]


# Calc's CSV filter options: ";" separator, '"' quotes, UTF-8, from line 1, ..., then
# quote all texts = false, detect special numbers = true, save cells as shown = true/false.
CALC_CSV_SHOWN = 'csv:Text - txt - csv (StarCalc):59,34,76,1,,0,false,true,true,false'
CALC_CSV_RAW = 'csv:Text - txt - csv (StarCalc):59,34,76,1,,0,false,true,false,false'


class TableParser(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.row, self.cell = [], None, None
        self.charset = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == 'meta' and a.get('charset'):
            self.charset = a['charset'].lower()
        elif tag == 'tr':
            self.row = []
        elif tag in ('td', 'th') and self.row is not None:
            self.cell = ''
        elif tag == 'br' and self.cell is not None:
            self.cell += '\n'

    def handle_endtag(self, tag):
        if tag in ('td', 'th') and self.cell is not None:
            self.row.append(self.cell)
            self.cell = None
        elif tag == 'tr' and self.row is not None:
            self.rows.append(self.row)
            self.row = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def pdf_pages(pdf):
    text = subprocess.run(['pdftotext', '-layout', pdf, '-'], check=True,
                          capture_output=True).stdout.decode('utf-8')
    pages = text.split('\f')
    if pages and not pages[-1].strip():
        pages.pop()   # pdftotext ends the last page with a form feed too
    row = re.compile(r'^\s*(\d+)\s+\d\d\.\d\d\.\d{4} \d\d:\d\d', re.M)
    out = []
    for p in pages:
        rows = list(row.finditer(p))
        numbers = list(re.finditer(r'стр\. \d+ из \d+', p))
        out.append({'numbers': [m.group(0) for m in numbers],
                    'rows': [int(m.group(1)) for m in rows],
                    # the page's number stands above its rows, as a header does
                    'numbers_above_rows': all(n.start() < rows[0].start() for n in numbers) if rows else True})
    return out


def main():
    fmt, src, workdir = sys.argv[1], sys.argv[2], sys.argv[3]
    if fmt == 'pages':
        ext = os.path.splitext(src)[1][1:]
        pdf = src
        if ext != 'pdf':
            tmp = os.path.join(workdir, 'print-' + ext)
            os.makedirs(tmp, exist_ok=True)
            soffice(workdir, src, 'pdf', tmp)
            pdf = os.path.join(tmp, os.path.splitext(os.path.basename(src))[0] + '.pdf')
        json.dump({'pages': pdf_pages(pdf), 'retries': retries}, sys.stdout, ensure_ascii=False)
        return
    out = {'rows': [], 'raw': [], 'text': '', 'notes': {}, 'retries': retries}
    with open(src, 'rb') as f:
        data = f.read()
    if fmt == 'csv':
        out['notes']['bom'] = data.startswith(b'\xef\xbb\xbf')
        out['rows'] = csv_rows(data.decode('utf-8-sig'))
        tmp = os.path.join(workdir, 'conv-csv')
        os.makedirs(tmp, exist_ok=True)
        # Calc's CSV import: ";" separator, '"' quotes, UTF-8, from line 1; written back as shown
        out['calc'] = csv_rows(soffice(workdir, src, CALC_CSV_SHOWN, tmp, 'CSV:59,34,76,1').decode('utf-8'))
    elif fmt == 'txt':
        text = data.decode('utf-8')   # strict: the file must be UTF-8
        lines = text.split('\r\n')
        framed = [l for l in lines if l.startswith('|')]
        out['rows'] = [[c.strip() for c in l[1:-1].split('|')] for l in framed]
        # rules (+---+) and rows (| a | b |) put their marks in the same places; a "+" in a
        # cell's text ("=1+2") is no mark
        bars = {tuple(i for i, ch in enumerate(l) if ch == l[0]) for l in lines if l and l[0] in '|+'}
        out['notes']['aligned'] = len(bars) == 1
        out['text'] = text
    elif fmt == 'html':
        p = TableParser()
        p.feed(data.decode('utf-8'))
        out['rows'] = [[c.strip() for c in r] for r in p.rows]
        out['notes']['charset'] = p.charset
    if fmt in ('xlsx', 'ods', 'xml'):
        tmp = os.path.join(workdir, 'conv-' + fmt)
        os.makedirs(tmp + '-shown', exist_ok=True)
        os.makedirs(tmp + '-raw', exist_ok=True)
        out['rows'] = csv_rows(soffice(workdir, src, CALC_CSV_SHOWN, tmp + '-shown').decode('utf-8'))
        out['raw'] = csv_rows(soffice(workdir, src, CALC_CSV_RAW, tmp + '-raw').decode('utf-8'))
    if fmt == 'rtf':
        out['notes']['ascii'] = all(b < 128 for b in data)
    if fmt in ('ods', 'odt'):
        with zipfile.ZipFile(src) as z:
            first = z.infolist()[0]
            out['notes']['mimetype_first_stored'] = (first.filename == 'mimetype'
                                                     and first.compress_type == zipfile.ZIP_STORED)
            out['notes']['manifest'] = 'META-INF/manifest.xml' in z.namelist()
    if fmt in ('rtf', 'odt'):
        tmp = os.path.join(workdir, 'conv-' + fmt)
        os.makedirs(tmp, exist_ok=True)
        out['text'] = soffice(workdir, src, 'txt:Text (encoded):UTF8', tmp).decode('utf-8-sig')
        if fmt == 'rtf':
            # Writer reads each blank of a run of blanks in an RTF (its own files too) as a
            # six-per-em space and a blank; give the blanks back.
            out['text'] = out['text'].replace('\u2006 ', ' ')
    if fmt == 'pdf':
        out['text'] = subprocess.run(['pdftotext', '-layout', src, '-'], check=True,
                                     capture_output=True).stdout.decode('utf-8')
    if fmt not in ('csv', 'txt', 'html', 'xlsx', 'ods', 'xml', 'rtf', 'odt', 'pdf'):
        sys.exit('unknown format ' + fmt)
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == '__main__':
    main()
