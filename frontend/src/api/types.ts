// Records exchanged with the back end. Top-level command arguments are camelCase; members of
// records are snake_case, exactly as the back end writes and reads them.

export type AppErrorKind =
  | 'db'
  | 'migrate'
  | 'not_found'
  | 'bad_input'
  | 'ai'
  | 'io'
  | 'keychain'
  | 'net'
  | 'json'
  | 'internal';

/** What a failed command answers; show `message`, never branch on `kind`. */
export interface AppErrorWire {
  kind: AppErrorKind | (string & {});
  message: string;
}

/** Stored flags travel as the integers 0 and 1. */
export type Flag = 0 | 1;
/** Calendar day "YYYY-MM-DD" (local date). */
export type DayString = string;
/** RFC 3339 instant. */
export type Instant = string;

// ---- tasks, projects, saved views ----

export type TaskStatus = 'todo' | 'in_progress' | 'done' | 'skipped' | 'archived';

export interface Task {
  id: string;
  project_id: string;
  title: string;
  notes: string | null;
  estimated_minutes: number | null;
  actual_seconds: number;
  /** 1 urgent … 4 low. */
  priority: number;
  status: TaskStatus | (string & {});
  deadline_at: Instant | null;
  scheduled_for_date: DayString | null;
  recurring_rule_id: string | null;
  parent_task_id: string | null;
  position: number;
  created_at: Instant;
  started_at: Instant | null;
  completed_at: Instant | null;
  pinned: Flag;
}

export interface TaskCreate {
  project_id: string;
  title: string;
  notes?: string | null;
  estimated_minutes?: number | null;
  priority?: number | null;
  deadline_at?: string | null;
  /** "YYYY-MM-DD" or "today". */
  scheduled_for_date?: string | null;
  recurring_rule_id?: string | null;
  parent_task_id?: string | null;
}

/** Absent keeps; null clears where the member is clearable (estimate, deadline, day, parent). */
export interface TaskPatch {
  title?: string | null;
  notes?: string | null;
  estimated_minutes?: number | null;
  priority?: number | null;
  status?: string | null;
  deadline_at?: string | null;
  scheduled_for_date?: string | null;
  project_id?: string | null;
  parent_task_id?: string | null;
  pinned?: boolean | null;
}

export interface TaskFilter {
  /** "today" or "YYYY-MM-DD". */
  date?: string | null;
  project_id?: string | null;
  status?: string | null;
  include_archived?: boolean | null;
  /** Absent: top-level tasks only (unless `id` names one task). */
  parent_task_id?: string | null;
  /** Neither done nor archived. */
  pending?: boolean | null;
  /** At most this many tasks of each project, the first by position. */
  limit_per_project?: number | null;
  /** Only this task, at any depth. */
  id?: string | null;
}

/** [project id, number of tasks]. */
export type ProjectTaskCount = [string, number];

/** [parent task id, sub-task count, done count]. */
export type ChildCount = [string, number, number];

export interface Project {
  id: string;
  name: string;
  color: string;
  client_name: string | null;
  archived: Flag;
  position: number;
  created_at: Instant;
  description: string | null;
  /** Comma-separated. */
  keywords: string | null;
}

export interface ProjectCreate {
  name: string;
  color?: string | null;
  client_name?: string | null;
  description?: string | null;
  keywords?: string | null;
}

export interface ProjectPatch {
  name?: string | null;
  color?: string | null;
  client_name?: string | null;
  archived?: boolean | null;
  position?: number | null;
  /** Empty text clears. */
  description?: string | null;
  /** Empty text clears. */
  keywords?: string | null;
}

export type ProjectTemplateKey = 'software' | 'client' | 'personal' | 'habits';

export interface SavedView {
  id: string;
  name: string;
  /** The front end's own filter, stored verbatim as JSON text. */
  filter_json: string;
  position: number;
  created_at: Instant;
}

// ---- focus timer and statistics ----

export type TimerMode = 'count_up' | 'pomodoro';
export type TimerPhase = 'focus' | 'short_break' | 'long_break' | 'idle';

export interface CurrentSession {
  task_id: string;
  session_id: string;
  mode: TimerMode;
  phase: TimerPhase;
  elapsed_seconds: number;
  displayed_elapsed_seconds: number;
  paused: boolean;
  phase_target_secs: number;
}

export interface TickPayload {
  task_id: string;
  /** Seconds in the current phase. */
  elapsed_seconds: number;
  /** Elapsed plus the task's earlier recorded seconds. */
  displayed_elapsed_seconds: number;
  mode: TimerMode;
  phase: TimerPhase;
  paused: boolean;
  /** Length of the current phase; 0 when idle. */
  phase_target_secs: number;
  /** Which session of this run of the back end the tick belongs to; later sessions count higher. */
  generation: number;
}

/** A session has ended: its ticks, and older ones, that arrive later are stale. */
export interface StoppedPayload {
  task_id: string;
  generation: number;
}

export interface PhaseChangePayload {
  task_id: string;
  new_phase: TimerPhase;
}

/** [project id, minutes]. */
export type ProjectMinutes = [string, number];

export interface DailyStats {
  date: DayString;
  completed_count: number;
  focus_minutes: number;
  accuracy_pct: number | null;
  per_project_minutes: ProjectMinutes[];
}

export interface DayBucket {
  date: DayString;
  completed: number;
  focus_minutes: number;
  pomodoros: number;
}

export interface RangeReport {
  days: DayBucket[];
  total_completed: number;
  total_focus_minutes: number;
  total_pomodoros: number;
  days_with_activity: number;
  per_project_minutes: ProjectMinutes[];
}

export interface BiggestTask {
  id: string;
  title: string;
  project_id: string;
  /** Focus seconds inside the range. */
  actual_seconds: number;
}

export interface ProductivePeriods {
  hour: number | null;
  /** 0 Monday … 6 Sunday. */
  weekday: number | null;
  month: number | null;
}

export interface FocusDay {
  date: DayString;
  focus_minutes: number;
}

// ---- notes ----

export interface Note {
  id: string;
  project_id: string | null;
  title: string;
  content: string;
  created_at: Instant;
  updated_at: Instant;
  pinned: Flag;
}

/**
 * A note as a list shows it: no content, only `preview` (its first 40 characters) where the title
 * holds no visible ASCII character and so may show blank; empty otherwise.
 */
export interface NoteSummary {
  id: string;
  project_id: string | null;
  title: string;
  preview: string;
  created_at: Instant;
  updated_at: Instant;
  pinned: Flag;
}

/** Where a list read in slices goes on: the list order's key of the last note read. */
export type NoteListCursor = Pick<NoteSummary, 'pinned' | 'updated_at' | 'id'>;

/**
 * Which notes `list_note_summaries` answers; a blank or absent query keeps every one, a limit the
 * first ones, `after` only those after that note in the list's order.
 */
export interface NoteSummaryQuery {
  projectId?: string | null;
  scope?: string | null;
  tag?: string | null;
  query?: string | null;
  limit?: number | null;
  after?: NoteListCursor | null;
}

export interface NoteCreate {
  project_id?: string | null;
  title?: string | null;
  content?: string | null;
}

export interface NotePatch {
  title?: string | null;
  content?: string | null;
  pinned?: boolean | null;
}

export interface NoteVersion {
  id: string;
  note_id: string;
  content: string;
  title: string;
  created_at: Instant;
}

export interface NoteAttachment {
  id: string;
  note_id: string;
  filename: string;
  mime_type: string;
  size_bytes: number;
  /** Absolute path under the application data folder. */
  file_path: string;
  created_at: Instant;
}

/** [tag, note count]. */
export type TagCount = [string, number];
/** [note id, file path]. */
export type NoteThumbnail = [string, string];

export interface GraphNode {
  id: string;
  title: string;
  project_id: string | null;
}

export interface GraphEdge {
  source: string;
  target: string;
}

export interface NotesGraph {
  nodes: GraphNode[];
  edges: GraphEdge[];
  /** With bounds: how many notes of the scope the nodes were taken from. */
  total?: number;
}

/** A bounded graph: one note and the notes linked with it, and/or the `limit` most linked notes. */
export interface NotesGraphBounds {
  noteId?: string | null;
  limit?: number | null;
}

export interface ExtractedAction {
  title: string;
  priority: number | null;
  estimated_minutes: number | null;
}

export interface NoteEditDay {
  date: DayString;
  edits: number;
}

// ---- habits and recurring rules ----

export interface Habit {
  id: string;
  name: string;
  color: string;
  frequency: string;
  /** Weekday numbers joined with ",". */
  weekdays: string | null;
  active: Flag;
  position: number;
  created_at: Instant;
}

export interface HabitCreate {
  name: string;
  color?: string | null;
  frequency?: string | null;
  weekdays?: number[] | null;
}

export interface HabitPatch {
  name?: string | null;
  color?: string | null;
  frequency?: string | null;
  /** null clears. */
  weekdays?: number[] | null;
  active?: boolean | null;
}

export interface HabitWithCheckins {
  habit: Habit;
  checkin_dates: DayString[];
}

export type RecurringFreq = 'daily' | 'weekly' | 'monthly';

export interface RecurringRule {
  id: string;
  project_id: string;
  title_template: string;
  estimated_minutes: number | null;
  priority: number;
  freq: RecurringFreq | (string & {});
  /** Weekday numbers 1 Monday … 7 Sunday joined with ",". */
  weekdays: string | null;
  day_of_month: number | null;
  time_of_day: string | null;
  next_spawn_date: DayString;
  active: Flag;
  created_at: Instant;
}

export interface RecurringCreate {
  project_id: string;
  title_template: string;
  estimated_minutes?: number | null;
  priority?: number | null;
  freq: RecurringFreq | (string & {});
  weekdays?: number[] | null;
  day_of_month?: number | null;
  time_of_day?: string | null;
  start_date?: DayString | null;
}

/** Absent keeps; null clears the estimate, weekdays, day of month and time of day. */
export interface RecurringPatch {
  title_template?: string | null;
  estimated_minutes?: number | null;
  priority?: number | null;
  freq?: string | null;
  weekdays?: number[] | null;
  day_of_month?: number | null;
  time_of_day?: string | null;
  active?: boolean | null;
}

// ---- AI chat ----

export interface ChatThread {
  id: string;
  title: string | null;
  created_at: Instant;
  updated_at: Instant;
}

export interface ChatMessage {
  id: string;
  thread_id: string;
  role: 'user' | 'model' | (string & {});
  content: string;
  /** JSON text. */
  tool_calls: string | null;
  created_at: Instant;
}

export interface ChatImage {
  mime_type: string;
  /** Base64 bytes. */
  data: string;
}

export interface ProposedAction {
  local_id: string;
  action_type: string;
  payload: unknown;
  preview: unknown;
}

export interface AppliedAction {
  id: string;
  chat_message_id: string | null;
  action_type: string;
  /** The action's arguments and what undoes it, each as JSON text. */
  payload: string;
  undo_payload: string;
  applied_at: Instant;
  undone_at: Instant | null;
}

export interface ChatStreamPayload {
  thread_id: string;
  delta: string;
}

export interface ChatToolProposedPayload {
  thread_id: string;
  proposed: ProposedAction;
}

export interface ChatToolAppliedPayload {
  /** Absent when the user applied a proposal (the command knows no thread). */
  thread_id?: string;
  applied: AppliedAction;
  preview: unknown;
}

export interface ChatDonePayload {
  thread_id: string;
  message_id: string;
  /** The model stopped at its length limit; the reply's last streamed piece says so. */
  cut?: boolean;
}

/**
 * "chat:error": the error's text, or a record of it with the thread it ended. `cut` is true when
 * the failure ended a turn whose text was already shown: that text is no whole answer.
 */
export type ChatErrorPayload = string | { error?: string; message?: string; thread_id?: string; cut?: boolean };

// ---- AI assistants ----

export interface Skill {
  id: string;
  name: string;
  /** An icon name or an emoji. */
  icon: string;
  system_prompt: string;
  in_popover: Flag;
  position: number;
  created_at: Instant;
}

export interface SkillCreate {
  name: string;
  icon?: string | null;
  system_prompt: string;
  in_popover?: boolean | null;
}

export interface SkillPatch {
  name?: string | null;
  icon?: string | null;
  system_prompt?: string | null;
  in_popover?: boolean | null;
  position?: number | null;
}

export interface PrioritizationItem {
  task_id: string;
  priority: number;
  /** 1-based. */
  position: number;
  /** "HH:MM-HH:MM". */
  time_slot: string | null;
  reason: string | null;
}

export interface PrioritizationResult {
  items: PrioritizationItem[];
  summary: string | null;
}

export interface TriageNotification {
  /** "{source_app_id}|{delivered_at}|{title}". */
  key: string;
  source_app_id: string;
  source_app_name: string;
  title: string;
  subtitle: string | null;
  body: string | null;
  delivered_at: string;
}

export interface TriageSuggestion {
  key: string;
  actionable: boolean;
  suggested_project_id: string | null;
  suggested_title: string | null;
  reason: string | null;
  confidence: number | null;
}

export interface TriageBatchResult {
  suggestions: TriageSuggestion[];
  cached: number;
  fresh: number;
}

export interface TriageQueueItem {
  notif_key: string;
  source_app_id: string;
  source_app_name: string;
  notif_title: string;
  notif_subtitle: string | null;
  notif_body: string | null;
  delivered_at: string;
  actionable: boolean;
  suggested_project_id: string | null;
  suggested_title: string | null;
  reason: string | null;
  confidence: number | null;
  promoted_task_id: string | null;
  promoted_at: Instant | null;
  dismissed_at: Instant | null;
  triaged_at: Instant;
}

// ---- settings and vault ----

/** Every stored setting but the secret ones, as text; a key never written is absent. */
export type Settings = Record<string, string>;

/** A newer signed build the update server offers. */
/** What the back end says of the data file: being rebuilt now, or found damaged (repaired at the next start). */
export interface DatabaseState {
  repairing: boolean;
  damaged: boolean;
}

export interface UpdateOffer {
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
}

/** Download progress of an update install (event "updater:progress"). */
export type UpdateProgress =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished'; data?: unknown };

export interface VaultStatus {
  pin_set: boolean;
  unlocked: boolean;
  pin_length: 4 | 6;
}

/** Secrets are never sent; only whether the entry holds them. */
export interface VaultEntry {
  id: string;
  platform: string;
  label: string | null;
  url: string | null;
  username: string | null;
  email: string | null;
  has_password: boolean;
  has_notes: boolean;
  created_at: Instant;
  updated_at: Instant;
}

export interface VaultEntryInput {
  platform: string;
  label?: string | null;
  url?: string | null;
  username?: string | null;
  email?: string | null;
  password?: string | null;
  notes?: string | null;
}

/** Absent keeps; null clears. */
export interface VaultEntryPatch {
  platform?: string | null;
  label?: string | null;
  url?: string | null;
  username?: string | null;
  email?: string | null;
  password?: string | null;
  notes?: string | null;
}

export interface VaultSecret {
  password: string | null;
  notes: string | null;
}

// ---- voice ----

export interface WhisperStatus {
  installed: boolean;
  binary_path: string | null;
  model_id: string | null;
  model_path: string | null;
  /** How to provide whisper-cli when it is missing (no build is downloadable for Linux). */
  program_hint: string | null;
}

export interface PiperStatus {
  installed: boolean;
  binary_path: string | null;
  voice_id: string | null;
  voice_path: string | null;
}

export interface PiperSynthOptions {
  voice?: string | null;
  length_scale?: number | null;
}

export interface PiperSpeechResult {
  audio_base64: string;
  audio_mime: string;
  duration_ms: number;
}

export interface InputDeviceInfo {
  name: string;
  is_default: boolean;
}

export interface RecordingStarted {
  sample_rate: number;
  channels: number;
}

export interface TranscribeResult {
  text: string;
  provider: 'whisper-cpp' | 'openai-whisper' | (string & {});
}

// ---- capture and outside sources ----

export interface CaptureResult {
  mime_type: string;
  /** Base64 PNG. */
  data: string;
  width: number;
  height: number;
}

/** Payload of "result:open" and the arguments of show_result. */
export interface ResultPayload {
  source: string;
  result: string;
  label: string;
}

/** Payload of "capture:new_task". */
export interface CaptureNewTaskPayload {
  title: string;
  notes: string | null;
  project_id: string | null;
}

/** Payload of "capture:new_note". */
export interface CaptureNewNotePayload {
  id: string;
  project_id: string | null;
}

// ---- desktop integration ----

export type WindowMode = 'compact' | 'normal';

export interface CoffeeStatus {
  awake_active: boolean;
  awake_expires_at: string | null;
  jiggle_active: boolean;
  jiggle_interval_secs: number;
}

export interface SystemNotification {
  source_app_id: string;
  source_app_name: string;
  title: string;
  subtitle: string | null;
  body: string | null;
  delivered_at: string;
}

export interface SystemNotificationsResult {
  supported: boolean;
  permission_granted: boolean;
  permission_hint: string | null;
  notifications: SystemNotification[];
}

export interface CpuInfo {
  brand: string;
  physical_cores: number;
  logical_cores: number;
  global_usage_pct: number | null;
  per_core_usage_pct: (number | null)[];
  frequency_mhz: number;
}

export interface MemoryInfo {
  total_bytes: number;
  used_bytes: number;
  swap_total_bytes: number;
  swap_used_bytes: number;
}

export interface SensorInfo {
  label: string;
  celsius: number | null;
  critical_celsius: number | null;
}

export interface GpuInfo {
  vendor: string;
  model: string;
  vram_mb: number | null;
}

export interface FanInfo {
  label: string;
  rpm: number;
}

export interface DiskInfo {
  name: string;
  mount_point: string;
  file_system: string;
  total_bytes: number;
  available_bytes: number;
  is_removable: boolean;
}

export interface ProcessInfo {
  pid: number;
  name: string;
  cpu_usage_pct: number | null;
  memory_bytes: number;
}

export interface SystemStats {
  os: string;
  hostname: string | null;
  uptime_secs: number;
  load_avg_1m: number | null;
  load_avg_5m: number | null;
  load_avg_15m: number | null;
  cpu: CpuInfo;
  memory: MemoryInfo;
  temperatures: SensorInfo[];
  gpus: GpuInfo[];
  fans: FanInfo[];
  disks: DiskInfo[];
  top_cpu_processes: ProcessInfo[];
  top_memory_processes: ProcessInfo[];
}

// A window's place and its monitor, in physical pixels (the shell's window calls).
export interface PhysicalPosition {
  x: number;
  y: number;
}

export interface PhysicalSize {
  width: number;
  height: number;
}

export interface Monitor {
  position: PhysicalPosition;
  size: PhysicalSize;
  scale_factor: number;
}

/** A display the screen capture can read, by its place in the list. */
export interface DisplayInfo {
  index: number;
  name: string;
  x: number;
  y: number;
  width: number;
  height: number;
  scale_factor: number | null;
  is_primary: boolean;
}

/** Vectors of the texts given, in their order; the server's address only with an answer it gave. */
export interface EmbedResult {
  model: string;
  embeddings: number[][];
  address?: string;
}

/** A site a connector window can show. */
export interface ConnectorProvider {
  id: string;
  name: string;
  url: string;
}

export interface ConnectorAccount {
  id: string;
  provider: string;
  label: string;
  project_id: string | null;
  created_at_ms: number;
}
