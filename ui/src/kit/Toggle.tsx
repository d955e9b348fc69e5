import { forwardRef, type ComponentPropsWithoutRef, type MouseEvent } from "react";
import { kitClass } from "./classNames";

export type ToggleProps = Omit<
  ComponentPropsWithoutRef<"button">,
  "onChange" | "type" | "role" | "aria-checked" | "aria-label"
> & {
  checked: boolean;
  label: string;
  onChange?: (checked: boolean) => void;
};

/**
 * A switch without state of its own: a click reports the opposite of `checked`,
 * unless the caller's click handler cancelled the click's default action.
 */
export const Toggle = /* @__PURE__ */ forwardRef<HTMLButtonElement, ToggleProps>(function Toggle(
  { checked, label, onChange, onClick, className, ...rest },
  ref,
) {
  function handleClick(event: MouseEvent<HTMLButtonElement>) {
    onClick?.(event);
    if (event.defaultPrevented) return;
    onChange?.(!checked);
  }
  return (
    <button
      {...rest}
      ref={ref}
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      className={kitClass("ui-toggle", className)}
      data-testid="Toggle"
      data-checked={checked ? "true" : "false"}
      onClick={handleClick}
    />
  );
});
