import { useCallback, useEffect, useState } from 'react';
import { invoke } from '../../api/client';
import { useAppEvent } from '../../api/events';
import type { Project, Skill } from '../../api/types';
import { defaultProject } from '../captureModel';

const ignore = () => {};

/**
 * What the pill offers: the projects (the default one picked), the skills shown in the popover
 * (read again when they change) and whether a copy opens the popover. A failed read leaves the
 * choice out; a failed switch of auto-capture shows it as it was.
 */
export function useCaptureChoices() {
  const [projects, setProjects] = useState<Project[]>([]);
  const [projectId, setProjectId] = useState<string | null>(null);
  const [skills, setSkills] = useState<Skill[]>([]);
  const [autoCapture, setAutoCapture] = useState(true);

  const loadSkills = useCallback(() => {
    invoke('list_popover_skills').then(setSkills, ignore);
  }, []);
  useEffect(() => {
    invoke('get_settings').then((s) => setAutoCapture((s['capture.auto_on_copy'] ?? 'true') === 'true'), ignore);
    invoke('list_projects', { includeArchived: false }).then((list) => {
      setProjects(list);
      setProjectId(defaultProject(list)?.id ?? null);
    }, ignore);
    loadSkills();
  }, [loadSkills]);
  useAppEvent('skill:changed', loadSkills);

  const toggleAutoCapture = () => {
    const next = !autoCapture;
    setAutoCapture(next);
    invoke('update_settings', { patch: { 'capture.auto_on_copy': next ? 'true' : 'false' } }).catch(() => setAutoCapture(!next));
  };

  const selected = projects.find((p) => p.id === projectId) ?? null;
  return { projects, projectId, setProjectId, selected, skills, autoCapture, toggleAutoCapture };
}
