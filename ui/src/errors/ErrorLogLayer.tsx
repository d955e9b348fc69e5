import { ErrorBadge } from "./ErrorBadge";
import { ErrorLogPanel } from "./ErrorLogPanel";
import { useErrorCount } from "./useErrorCount";

/**
 * The corner badge and, while open, the log panel over every screen. The application owns
 * the open flag. The badge stays in the page (hidden) while the panel is open, so that the
 * focus can go back to it when the panel closes.
 */
export function ErrorLogLayer({
  open,
  onOpenChange,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}) {
  const count = useErrorCount();
  return (
    <>
      {count > 0 && <ErrorBadge count={count} hidden={open} onOpen={() => onOpenChange(true)} />}
      {open && <ErrorLogPanel onClose={() => onOpenChange(false)} />}
    </>
  );
}
