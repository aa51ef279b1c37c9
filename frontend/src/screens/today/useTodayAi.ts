import { useCallback, useState } from 'react';
import { errorMessage } from '../../api/bridge';
import { api } from '../../api/client';
import type { PrioritizationResult } from '../../api/types';
import { useProjectsStore } from '../../stores/projectsStore';
import { useTasksStore } from '../../stores/tasksStore';
import { pushToast } from '../../stores/toastStore';
import { parseWhatsNext, whatsNextContext } from './whatsNext';

export interface WhatsNextPick {
  taskId: string;
  reason: string;
}

/** The answers to "why stuck?" per task, and which are still being asked. */
export interface WhyStuck {
  answers: Record<string, string>;
  running: Record<string, boolean>;
  ask: (taskId: string) => Promise<void>;
}

/**
 * The day plan's questions to the model: prioritise (a plan to review, then apply), what to do
 * next, and why a task is stuck. The screen draws the answers; nothing changes until a plan is
 * applied.
 */
export function useTodayAi() {
  const [prioritizing, setPrioritizing] = useState(false);
  const [plan, setPlan] = useState<PrioritizationResult | null>(null);
  const [planError, setPlanError] = useState<string | null>(null);
  const [whatsNextRunning, setWhatsNextRunning] = useState(false);
  const [whatsNext, setWhatsNext] = useState<WhatsNextPick | null>(null);
  const [answers, setAnswers] = useState<Record<string, string>>({});
  const [running, setRunning] = useState<Record<string, boolean>>({});

  const prioritize = useCallback(async () => {
    setPlanError(null);
    setPrioritizing(true);
    try {
      setPlan(await api.aiPrioritizeToday());
    } catch (e) {
      setPlanError(errorMessage(e));
    } finally {
      setPrioritizing(false);
    }
  }, []);

  const applyPlan = useCallback(async (items: PrioritizationResult['items']) => {
    try {
      await api.applyPrioritization(items);
      await useTasksStore.getState().reload();
    } catch (e) {
      setPlanError(errorMessage(e));
    }
    setPlan(null);
  }, []);

  const cancelPlan = useCallback(() => setPlan(null), []);
  const dismissPlanError = useCallback(() => setPlanError(null), []);

  const askWhatsNext = useCallback(async () => {
    setWhatsNextRunning(true);
    try {
      const list = useTasksStore.getState().tasks;
      const answer = await api.aiWhatsNext(whatsNextContext(list, useProjectsStore.getState().byId, new Date()));
      const pick = parseWhatsNext(answer);
      setWhatsNext(list.some((t) => t.id === pick.taskId) ? pick : null);
    } catch (e) {
      pushToast("What's-next failed", errorMessage(e));
    } finally {
      setWhatsNextRunning(false);
    }
  }, []);

  const dismissWhatsNext = useCallback(() => setWhatsNext(null), []);

  const askWhyStuck = useCallback(async (id: string) => {
    setRunning((r) => ({ ...r, [id]: true }));
    try {
      const text = await api.aiWhyStuck(id);
      setAnswers((a) => ({ ...a, [id]: text }));
    } catch (e) {
      setAnswers((a) => ({ ...a, [id]: `Error: ${errorMessage(e)}` }));
    } finally {
      setRunning((r) => ({ ...r, [id]: false }));
    }
  }, []);

  const whyStuck: WhyStuck = { answers, running, ask: askWhyStuck };

  return {
    /** Either question to the model is on its way. */
    busy: prioritizing || whatsNextRunning,
    plan,
    planError,
    prioritize,
    applyPlan,
    cancelPlan,
    dismissPlanError,
    whatsNext,
    askWhatsNext,
    dismissWhatsNext,
    whyStuck,
  };
}
