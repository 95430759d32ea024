// Stands in for the printout of the print window until it is built. Drawn without the page
// frame: the print window has no navigation bar and no footer.
export function PrintPage() {
  return <div data-screen="print" />;
}
