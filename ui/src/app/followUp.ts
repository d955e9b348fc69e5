/** Turns a past analysis into the brief and context of a follow-up question. */

export interface FollowUpSource {
  prompt: string;
  final_output: string;
}

export interface FollowUpFields {
  problemStatement: string;
  pastedContext: string;
}

export function followUpFields(entry: FollowUpSource): FollowUpFields {
  return {
    // Ends with a blank so the user types the new question straight after it.
    problemStatement: `Follow up on this previous Sagewell analysis:\n\n${entry.prompt}\n\nNext question: `,
    pastedContext: `Prior Sagewell analysis\n\nOriginal prompt:\n${entry.prompt}\n\nFinal response:\n${entry.final_output}`,
  };
}
