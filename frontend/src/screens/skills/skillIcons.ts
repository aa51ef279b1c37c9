import {
  AlignLeft,
  Baby,
  BookMarked,
  BookOpen,
  Brain,
  Briefcase,
  Bug,
  Calendar,
  CheckSquare,
  ClipboardList,
  Clock,
  Code,
  Coffee,
  Compass,
  Database,
  FileDigit,
  FileText,
  Flame,
  GitGraph,
  Globe,
  GraduationCap,
  Hash,
  Heart,
  Highlighter,
  Languages,
  Lightbulb,
  ListChecks,
  Mail,
  Map,
  Megaphone,
  MessagesSquare,
  Newspaper,
  Pencil,
  Quote,
  Scale,
  Shield,
  Smile,
  Sparkles,
  Speech,
  Star,
  Table,
  Target,
  TestTube,
  Type,
  Wand2,
  Zap,
  type LucideIcon,
} from 'lucide-react';

/** The icon names a skill may carry, in the order the picker offers them. */
export const SKILL_ICONS = [
  'Sparkles', 'Languages', 'Pencil', 'Mail', 'Baby', 'FileDigit', 'CheckSquare', 'Bug', 'ClipboardList', 'Table',
  'Scale', 'Shield', 'Briefcase', 'Smile', 'Code', 'Database', 'Calendar', 'BookOpen', 'TestTube', 'Wand2',
  'GitGraph', 'Lightbulb', 'ListChecks', 'Hash', 'Quote', 'Type', 'Highlighter', 'FileText', 'BookMarked', 'Brain',
  'GraduationCap', 'Megaphone', 'Newspaper', 'Speech', 'MessagesSquare', 'AlignLeft', 'Globe', 'Clock', 'Target',
  'Flame', 'Heart', 'Star', 'Jolt', 'Coffee', 'Map', 'Compass',
] as const;

export type SkillIconName = (typeof SKILL_ICONS)[number];

const GLYPHS: Record<SkillIconName, LucideIcon> = {
  Sparkles, Languages, Pencil, Mail, Baby, FileDigit, CheckSquare, Bug, ClipboardList, Table,
  Scale, Shield, Briefcase, Smile, Code, Database, Calendar, BookOpen, TestTube, Wand2,
  GitGraph, Lightbulb, ListChecks, Hash, Quote, Type, Highlighter, FileText, BookMarked, Brain,
  GraduationCap, Megaphone, Newspaper, Speech, MessagesSquare, AlignLeft, Globe, Clock, Target,
  Flame, Heart, Star, Jolt: Zap, Coffee, Map, Compass,
};

/** The glyph of an icon name; the magic wand for any other name (an emoji, the empty name). */
export function skillIcon(name: string): LucideIcon {
  return Object.prototype.hasOwnProperty.call(GLYPHS, name) ? GLYPHS[name as SkillIconName] : Wand2;
}

/** The names containing `search`, ignoring case; every name for an empty search. */
export function matchingIcons(search: string): SkillIconName[] {
  const q = search.trim().toLowerCase();
  return q === '' ? [...SKILL_ICONS] : SKILL_ICONS.filter((n) => n.toLowerCase().includes(q));
}

/** The list's preview of a prompt: white space runs as one space, the first 100 characters, "…". */
export function promptPreview(prompt: string): string {
  return `${Array.from(prompt.replace(/\s+/g, ' ')).slice(0, 100).join('')}…`;
}
