/** The screens of the application root. */
export type Screen = "login" | "login_fade_out" | "main" | "history" | "analysis";
