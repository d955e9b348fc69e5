/** Joins a kit class with the caller's extra class names. */
export function kitClass(base: string, extra?: string): string {
  return extra ? `${base} ${extra}` : base;
}
