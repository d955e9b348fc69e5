import { restartApp } from "../shell/commands";
import type { UpdateControllerView } from "./useUpdateController";

type BannerProps = Pick<
  UpdateControllerView,
  | "version"
  | "downloading"
  | "progress"
  | "readyToRestart"
  | "error"
  | "checkForUpdate"
  | "downloadAndInstall"
  | "dismiss"
>;

/** The bar across the top of the window: error, ready to restart, downloading, or the offer. */
export function UpdateBanner(props: BannerProps) {
  const { version, downloading, progress, readyToRestart, error } = props;
  let content;
  if (error !== null) {
    content = (
      <>
        <span className="update-banner-error">{error}</span>
        <button
          type="button"
          className="update-button-primary"
          onClick={() => void props.checkForUpdate()}
        >
          Check again
        </button>
        <button type="button" className="update-button-secondary" onClick={props.dismiss}>
          Dismiss
        </button>
      </>
    );
  } else if (readyToRestart) {
    content = (
      <>
        <span>Update installed. Restart to finish.</span>
        <button type="button" className="update-button-primary" onClick={() => void restartApp()}>
          Restart
        </button>
      </>
    );
  } else if (downloading) {
    content = (
      <>
        <span>Downloading v{version}...</span>
        <div
          className="update-progress-track"
          role="progressbar"
          aria-label="Update download"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={progress}
        >
          <div className="update-progress-fill" style={{ width: `${progress}%` }} />
        </div>
        <span className="update-progress-text">{progress}%</span>
      </>
    );
  } else {
    content = (
      <>
        <span>Sagewell Client v{version} is available</span>
        <button
          type="button"
          className="update-button-primary"
          onClick={() => void props.downloadAndInstall()}
        >
          Update now
        </button>
        <button type="button" className="update-button-secondary" onClick={props.dismiss}>
          Later
        </button>
      </>
    );
  }
  return (
    <div className="update-banner" role="status" data-testid="UpdateBanner">
      {content}
    </div>
  );
}
