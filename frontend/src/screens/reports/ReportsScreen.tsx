import { FileDown, Loader2 } from 'lucide-react';
import { useState } from 'react';
import { errorMessage } from '../../api/bridge';
import { api } from '../../api/client';
import { mergeClassNames as cn } from '../../api/classNames';
import { ASK_AI_CLEAR_EDGE } from '../../components/copilot/askAiClearance';
import { TutorialButton } from '../../components/tutorial/TutorialButton';
import { Button } from '../../components/ui/Button';
import { localDay } from '../../lib/dates';
import { pushToast } from '../../stores/toastStore';
import { ReviewTab } from './ReviewTab';
import { StatsTrendsPanel } from './StatsTrendsPanel';

export type ReportsTab = 'stats' | 'daily' | 'weekly';

const TABS: { key: ReportsTab; label: string; title: string }[] = [
  { key: 'stats', label: 'Stats', title: 'Stats & trends' },
  { key: 'daily', label: 'Daily', title: 'Daily review' },
  { key: 'weekly', label: 'Weekly', title: 'Weekly review' },
];

/** The report file's name: the view and the day; the back end keeps it apart from older ones. */
export const reportFileName = (tab: ReportsTab, now: Date = new Date()) =>
  `Quillo ${TABS.find((t) => t.key === tab)!.title.replace('&', 'and')} ${localDay(now)}.pdf`;

/** Where focus went: figures and trends, and the daily and weekly reviews. */
export function ReportsScreen() {
  const [tab, setTab] = useState<ReportsTab>('stats');
  const [exporting, setExporting] = useState(false);
  const current = TABS.find((t) => t.key === tab)!;

  const exportPdf = async () => {
    setExporting(true);
    try {
      const path = await api.printPageToPdf(reportFileName(tab));
      pushToast('PDF saved', path);
    } catch (e) {
      pushToast('Export failed', errorMessage(e));
    } finally {
      setExporting(false);
    }
  };

  return (
    // Its cards' right ends and the Export PDF button at its foot keep clear of the Ask AI button,
    // which the printed report does not have.
    <div className={cn('mx-auto flex w-full max-w-5xl flex-col gap-5 px-6 py-6', ASK_AI_CLEAR_EDGE, 'print:pr-6')} data-screen="reports">
      <header className="flex items-end justify-between gap-4">
        <div className="min-w-0">
          <div className="text-xs font-medium uppercase tracking-wide text-text-faint">Reports</div>
          <div className="flex items-center gap-1">
            <h1 className="text-2xl font-semibold tracking-tight" data-testid="reports-title">
              {current.title}
            </h1>
            <span className="print:hidden">
              <TutorialButton tutorialKey="reports" />
            </span>
          </div>
        </div>
        <div className="flex rounded-lg bg-bg-soft p-0.5 ring-soft print:hidden" role="tablist">
          {TABS.map((t) => (
            <button
              key={t.key}
              type="button"
              role="tab"
              aria-selected={tab === t.key}
              onClick={() => setTab(t.key)}
              className={cn('h-8 rounded-md px-3 text-sm', tab === t.key ? 'bg-accent text-on-accent' : 'text-text-dim hover:text-text')}
            >
              {t.label}
            </button>
          ))}
        </div>
      </header>

      {tab === 'stats' ? <StatsTrendsPanel /> : <ReviewTab key={tab} scope={tab} />}

      <div className="flex justify-end print:hidden">
        <Button variant="secondary" size="sm" onClick={() => void exportPdf()} disabled={exporting}>
          {exporting ? <Loader2 className="h-3.5 w-3.5 animate-spin" aria-hidden="true" /> : <FileDown className="h-3.5 w-3.5" aria-hidden="true" />}
          Export PDF
        </Button>
      </div>
    </div>
  );
}
