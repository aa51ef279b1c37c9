import * as AlertDialog from '@radix-ui/react-alert-dialog';
import { DatabaseZap, HardDrive, Loader2, type LucideIcon } from 'lucide-react';
import { type ReactNode, useEffect, useState } from 'react';
import { errorMessage } from '../../api/bridge';
import { api } from '../../api/client';
import { useAppEvent } from '../../api/events';
import { ignored } from '../../api/ignored';
import { flushBeforeQuit } from '../../lib/quitFlush';
import { Button } from '../ui/Button';
import { DialogFooter } from '../ui/DialogFooter';

/** The back end's own words for damage found while the app runs. */
export const DAMAGE_FOUND_TEXT = 'Quillo found damage in its data file; it repairs it when you restart';

/**
 * What the main window shows of the data file: while a repair runs, a state over every screen
 * (their lists would read nothing meanwhile; the page loads again when it is over); when a
 * statement found damage, a notice once, with a restart that repairs it; when the disk failed to
 * save changes that are made all the same, the back end's words for what they risk (the screens
 * keep those changes: they are not to be made again).
 */
export function DatabaseNotice() {
  const [repairing, setRepairing] = useState(false);
  const [damaged, setDamaged] = useState(false);
  const [restartError, setRestartError] = useState<string | null>(null);
  const [flushFailed, setFlushFailed] = useState<string | null>(null);

  useEffect(() => {
    api.getDatabaseState().then((s) => {
      if (s?.repairing) setRepairing(true);
      if (s?.damaged) setDamaged(true);
    }, ignored('database', 'the window hears of a repair from its event'));
  }, []);
  useAppEvent('database:repairing', () => setRepairing(true));
  useAppEvent('database:damaged', () => setDamaged(true));
  useAppEvent('database:flush_failed', (text) => setFlushFailed(text));

  const restart = async () => {
    setRestartError(null);
    // What was typed is saved first, as at any quit.
    await flushBeforeQuit();
    try {
      await api.restartApp();
    } catch (e) {
      setRestartError(errorMessage(e));
    }
  };

  if (repairing) {
    return (
      <div
        role="alert"
        aria-busy="true"
        data-testid="database-repairing"
        className="fixed inset-0 z-[70] flex flex-col items-center justify-center gap-3 bg-bg p-8 text-center text-text"
      >
        <Loader2 className="h-8 w-8 animate-spin text-accent" aria-hidden="true" />
        <h1 className="text-lg font-semibold">Quillo is repairing its data file</h1>
        <p className="max-w-md text-sm text-text-dim">
          Quillo found damage in its data file and is rebuilding it from what can still be read. The damaged file stays in place
          until the rebuilt one is complete; your screens come back as soon as it is done.
        </p>
      </div>
    );
  }

  return (
    <>
      <Notice open={damaged} onClose={() => setDamaged(false)} testId="database-damaged" icon={DatabaseZap} title="Quillo's data file is damaged">
        <AlertDialog.Description className="mt-2 text-sm text-text-dim">{DAMAGE_FOUND_TEXT}.</AlertDialog.Description>
        {restartError && (
          <p role="alert" className="mt-2 text-sm text-prio-p1">
            {`Quillo could not restart: ${restartError}`}
          </p>
        )}
        <DialogFooter>
          <AlertDialog.Cancel asChild>
            <Button variant="ghost">Later</Button>
          </AlertDialog.Cancel>
          <Button variant="primary" onClick={() => void restart()}>
            Restart
          </Button>
        </DialogFooter>
      </Notice>
      <Notice
        open={flushFailed !== null}
        onClose={() => setFlushFailed(null)}
        testId="database-flush-failed"
        icon={HardDrive}
        title="The disk reported a failure"
      >
        <AlertDialog.Description className="mt-2 text-sm text-text-dim">{flushFailed}</AlertDialog.Description>
        <DialogFooter>
          <AlertDialog.Cancel asChild>
            <Button variant="primary">OK</Button>
          </AlertDialog.Cancel>
        </DialogFooter>
      </Notice>
    </>
  );
}

/** One notice about the data file, over the window until it is closed. */
function Notice({
  open,
  onClose,
  testId,
  icon: Icon,
  title,
  children,
}: {
  open: boolean;
  onClose: () => void;
  testId: string;
  icon: LucideIcon;
  title: string;
  children: ReactNode;
}) {
  return (
    <AlertDialog.Root open={open} onOpenChange={(next) => !next && onClose()}>
      <AlertDialog.Portal>
        <AlertDialog.Overlay className="fixed inset-0 z-50 bg-black/70 data-[state=open]:animate-fade-in" />
        <AlertDialog.Content
          data-testid={testId}
          className="fixed left-1/2 top-1/2 z-50 w-[440px] max-w-[92vw] -translate-x-1/2 -translate-y-1/2 rounded-2xl border border-line bg-bg-soft p-5 text-text shadow-2xl data-[state=open]:animate-fade-in"
        >
          <AlertDialog.Title className="flex items-center gap-2 text-base font-semibold">
            <Icon className="h-5 w-5 text-prio-p1" aria-hidden="true" />
            {title}
          </AlertDialog.Title>
          {children}
        </AlertDialog.Content>
      </AlertDialog.Portal>
    </AlertDialog.Root>
  );
}
