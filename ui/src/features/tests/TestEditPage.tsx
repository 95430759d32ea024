import { useParams } from "react-router";

import { PageLayout } from "@/components/layout/PageLayout";

// Stands in for the form of a stored test until that screen is built.
export function TestEditPage() {
  const { id } = useParams();
  return (
    <PageLayout>
      <div data-screen="test-edit" data-id={id} />
    </PageLayout>
  );
}
