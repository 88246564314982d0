#!/usr/bin/env python3
"""read_export.py's way with LibreOffice, against a stand-in `soffice` that does what each case
plans for each start: one retry of a conversion killed by a signal, reported; a second death or
an ordinary failure fails; every start holds the account's LibreOffice lock."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
READ_EXPORT = os.path.join(HERE, 'read_export.py')

# Takes the next step of the plan; logs its profile and whether the lock was free.
FAKE_SOFFICE = r'''#!/usr/bin/env bash
plan=$(cat "$FAKE_PLAN"); step=${plan%%,*}; [ "$step" = "$plan" ] && rest= || rest=${plan#*,}
printf '%s' "$rest" > "$FAKE_PLAN"
if [ ! -e "$FAKE_LOCK" ]; then lock=none; elif flock -n "$FAKE_LOCK" true; then lock=free; else lock=held; fi
profile=; outdir=; src=
while [ $# -gt 0 ]; do
  case "$1" in
    -env:UserInstallation=*) profile=${1#-env:UserInstallation=} ;;
    --outdir) outdir=$2; shift ;;
    --*) ;;
    *) src=$1 ;;
  esac
  shift
done
echo "$step $lock $profile" >> "$FAKE_LOG"
case "$step" in
  ok) base=$(basename "$src"); printf 'converted text' > "$outdir/${base%.*}.txt" ;;
  exit134) echo "soffice.bin died"; exit 134 ;;   # as the soffice script reports an abort
  abort) kill -ABRT $$ ;;
  fail) echo "Error: source file could not be loaded"; exit 1 ;;
esac
'''


class ReadExportLibreOffice(unittest.TestCase):
    def run_plan(self, plan):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        d = tmp.name
        bindir = os.path.join(d, 'bin')
        os.makedirs(bindir)
        fake = os.path.join(bindir, 'soffice')
        with open(fake, 'w') as f:
            f.write(FAKE_SOFFICE)
        os.chmod(fake, 0o755)
        src = os.path.join(d, 'demo.rtf')
        with open(src, 'w') as f:
            f.write('{\\rtf1 x}')
        work = os.path.join(d, 'work')
        os.makedirs(work)
        cache = os.path.join(d, 'cache')
        env = dict(os.environ, PATH=bindir + os.pathsep + os.environ['PATH'], XDG_CACHE_HOME=cache,
                   FAKE_PLAN=os.path.join(d, 'plan'), FAKE_LOG=os.path.join(d, 'log'),
                   FAKE_LOCK=os.path.join(cache, 'verizoriviz-tests', 'libreoffice.lock'))
        with open(env['FAKE_PLAN'], 'w') as f:
            f.write(','.join(plan))
        run = subprocess.run([sys.executable, READ_EXPORT, 'rtf', src, work], env=env,
                             capture_output=True, text=True, timeout=60)
        with open(env['FAKE_LOG']) as f:
            starts = [line.split() for line in f]
        return run, starts

    def test_plans(self):
        cases = [
            # plan, read back, retries reported, starts
            (['ok'], True, 0, 1),
            (['exit134', 'ok'], True, 1, 2),
            (['abort', 'ok'], True, 1, 2),
            (['abort', 'exit134'], False, 1, 2),
            (['fail', 'ok'], False, 0, 1),
        ]
        for plan, ok, retried, started in cases:
            with self.subTest(plan=plan):
                run, starts = self.run_plan(plan)
                self.assertEqual(len(starts), started, starts)
                self.assertTrue(all(lock == 'held' for _, lock, _ in starts), starts)
                if started == 2:   # a killed start may leave its profile half made
                    self.assertNotEqual(starts[0][2], starts[1][2])
                if ok:
                    self.assertEqual(run.returncode, 0, run.stderr)
                    out = json.loads(run.stdout)
                    self.assertEqual(out['text'], 'converted text')
                    self.assertEqual(len(out['retries']), retried, out['retries'])
                    for r in out['retries']:
                        self.assertIn('died by signal 6', r)
                        self.assertIn('run once more', run.stderr)
                else:
                    self.assertNotEqual(run.returncode, 0)
                    self.assertIn('soffice --convert-to txt of demo.rtf failed', run.stderr)
                    self.assertEqual('after a retry' in run.stderr, retried == 1, run.stderr)


if __name__ == '__main__':
    unittest.main()
