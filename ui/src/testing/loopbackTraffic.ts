// Counts the HTTP traffic a test has under way, so waits end when the traffic has
// played out rather than after a guessed number of event-loop turns. Node's fetch
// reports every request it sends on diagnostics channels; the test servers report
// the requests they hold unanswered.

import { subscribe } from "node:diagnostics_channel";

let clientRequestsInFlight = 0;
const settled = () => {
  clientRequestsInFlight -= 1;
};
subscribe("undici:request:create", () => {
  clientRequestsInFlight += 1;
});
subscribe("undici:request:trailers", settled); // the answer was read to its end
subscribe("undici:request:error", settled); // refused, dropped or aborted

let requestsHeldByServers = 0;

/** Called by a test server for every request it received, and again once it was answered. */
export function noteServerRequest(change: 1 | -1): void {
  requestsHeldByServers += change;
}

/**
 * True when every request the client sent has either been read to its end or is
 * waiting at a test server that has not answered it yet (on purpose, for the test).
 */
export function trafficSettled(): boolean {
  return clientRequestsInFlight === requestsHeldByServers;
}
