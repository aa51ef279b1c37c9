/** The main window's root. Navigation, screens and the global dialogs mount inside it. */
export function MainApp() {
  return (
    <div className="flex h-full flex-col bg-bg text-text">
      <header className="flex h-12 shrink-0 items-center border-b border-line bg-bg-soft px-4">
        <span className="text-sm font-semibold tracking-tight">Quillo</span>
      </header>
      <main className="min-h-0 flex-1 overflow-auto" />
    </div>
  );
}
