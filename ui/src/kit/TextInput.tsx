import type { ComponentPropsWithRef } from "react";
import { kitClass } from "./classNames";

export type TextInputProps = ComponentPropsWithRef<"input">;

export function TextInput({ className, type, ...rest }: TextInputProps) {
  return (
    <input
      {...rest}
      type={type ?? "text"}
      className={kitClass("ui-text-input", className)}
      data-testid="TextInput"
    />
  );
}
