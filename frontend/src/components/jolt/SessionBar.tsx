import { ActiveSessionBar } from './ActiveSessionBar';
import { useTasksStore } from '../../stores/tasksStore';
import { useTimerStore } from '../../stores/timerStore';
import { ignored } from '../../api/ignored';

const ignore = (p: Promise<unknown>) => {
  p.catch(ignored('jolt', "the bar stays as it was; the timer's events correct it"));
};

/** The running Jolt's strip over the normal layout, fed by the timer and task stores. */
export function SessionBar() {
  const session = useTimerStore((s) => s.session);
  const tick = useTimerStore((s) => s.tick);
  const tasks = useTasksStore((s) => s.tasks);
  const timer = useTimerStore.getState;
  return (
    <div data-testid="session-bar" className="contents">
      <ActiveSessionBar
        session={session}
        tick={tick}
        tasks={tasks}
        onPause={() => ignore(timer().pause())}
        onResume={() => ignore(timer().resume())}
        onStop={() => ignore(timer().stop())}
      />
    </div>
  );
}
