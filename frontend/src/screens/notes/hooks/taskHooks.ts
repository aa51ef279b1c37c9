import { ignoreFailure } from '../../../api/ignored';
import type { ExtractedAction } from '../../../api/types';
import { localDay } from '../../../lib/dates';
import { requestOpenProject } from '../../../lib/nav';
import { useProjectsStore } from '../../../stores/projectsStore';
import { useTasksStore } from '../../../stores/tasksStore';
import { pushToast, useToastStore } from '../../../stores/toastStore';
import { createdTasksTitle, openCheckboxes } from '../notesModel';

const toastCreated = (n: number, pid: string) => {
  const name = useProjectsStore.getState().byId[pid]?.name ?? 'project';
  useToastStore.getState().push({ title: createdTasksTitle(n, name), action: { label: 'Open', onClick: () => requestOpenProject(pid) } });
};

/**
 * Tasks made from a note, for today: its open checkboxes (into this screen's project, else the
 * first), or the action items the AI found (into the note's project, else the first).
 */
export function useTasksFromNote(projectId: string | null) {
  const extractCheckboxes = async (content: string) => {
    const titles = openCheckboxes(content);
    if (titles.length === 0) return pushToast('No checkboxes found');
    const target = projectId ?? useProjectsStore.getState().projects[0]?.id;
    if (!target) return pushToast('No project available to add tasks to');
    const today = localDay();
    const create = useTasksStore.getState().create;
    try {
      await Promise.all(titles.map((title) => create({ project_id: target, title, scheduled_for_date: today })));
    } catch (e) {
      return ignoreFailure('notes', 'tasks already made stay', e);
    }
    toastCreated(titles.length, target);
  };

  /** Answers whether every item became a task (the dialog then closes). */
  const createActionTasks = async (items: ExtractedAction[], noteProjectId: string | null | undefined): Promise<boolean> => {
    const target = noteProjectId ?? useProjectsStore.getState().projects[0]?.id;
    if (!target) {
      pushToast('No project available to add tasks to');
      return false;
    }
    const today = localDay();
    const create = useTasksStore.getState().create;
    for (const item of items) {
      try {
        await create({
          project_id: target,
          title: item.title,
          priority: item.priority ?? 3,
          estimated_minutes: item.estimated_minutes ?? 30,
          scheduled_for_date: today,
        });
      } catch (e) {
        ignoreFailure('notes', 'the action items dialog stays open', e);
        return false;
      }
    }
    toastCreated(items.length, target);
    return true;
  };

  return { extractCheckboxes, createActionTasks };
}
