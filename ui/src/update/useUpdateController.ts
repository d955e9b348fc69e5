import { useEffect, useState, useSyncExternalStore } from "react";
import { UpdateController, isUpdateAvailable, type UpdateState } from "./controller";

export interface UpdateControllerView extends Omit<
  UpdateState,
  "offered" | "dismissed" | "blockedTarget"
> {
  updateAvailable: boolean;
  checkForUpdate: () => Promise<void>;
  downloadAndInstall: () => Promise<void>;
  dismiss: () => void;
}

/** The root's update controller; `enabled` is whether the main screen shows. */
export function useUpdateController(enabled: boolean): UpdateControllerView {
  const [controller] = useState(() => new UpdateController());
  const state = useSyncExternalStore(controller.subscribe, controller.getState);

  useEffect(() => {
    controller.start();
    return () => controller.stop();
  }, [controller]);

  useEffect(() => {
    controller.setEnabled(enabled);
  }, [controller, enabled]);

  return {
    updateAvailable: isUpdateAvailable(state),
    version: state.version,
    currentVersion: state.currentVersion,
    checking: state.checking,
    downloading: state.downloading,
    progress: state.progress,
    readyToRestart: state.readyToRestart,
    error: state.error,
    lastCheck: state.lastCheck,
    checkOutcome: state.checkOutcome,
    checkForUpdate: controller.checkForUpdate,
    downloadAndInstall: controller.downloadAndInstall,
    dismiss: controller.dismiss,
  };
}
