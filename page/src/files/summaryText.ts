/** A table's summary as the model gets it: how to read the table first, where that is not plain CSV. */
export function summaryText(columns: string, readHint?: string): string {
  return readHint === undefined ? columns : `Read it with ${readHint}\n${columns}`;
}
