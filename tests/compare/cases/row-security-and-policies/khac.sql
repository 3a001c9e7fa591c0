/* Drop policy... */
DROP POLICY gone ON public.ledger;

DROP POLICY own_branch ON public.ledger;


/* Create function... */
SET check_function_bodies = false;

SET SEARCH_PATH=public;

CREATE OR REPLACE FUNCTION public.current_branch()
 RETURNS text
 LANGUAGE sql
 STABLE
AS $function$ select current_setting('app.branch', true) $function$;


/* Row level security... */
ALTER TABLE public.ledger ENABLE ROW LEVEL SECURITY;

ALTER TABLE public.branch_note DISABLE ROW LEVEL SECURITY;

ALTER TABLE public.branch_note NO FORCE ROW LEVEL SECURITY;

CREATE POLICY clerk_insert ON public.ledger AS RESTRICTIVE FOR INSERT TO qav_func_clerk WITH CHECK ((amount > (0)::numeric));

CREATE POLICY own_branch ON public.ledger AS PERMISSIVE FOR SELECT TO qav_func_clerk USING ((branch = public.current_branch()));


