create function public.my_eq(a integer, b integer) returns boolean language sql immutable as 'select a = b';
create function public.my_ne(a integer, b integer) returns boolean language sql immutable as 'select a <> b';
create function public.my_cmp(a integer, b integer) returns integer language sql immutable
    as 'select case when a < b then -1 when a > b then 1 else 0 end';
create operator public.=== (procedure = public.my_ne, leftarg = integer, rightarg = integer);
create operator public.<<< (procedure = public.my_ne, leftarg = integer, rightarg = integer);
create operator class public.old_ops for type integer using btree as
    operator 1 <, operator 2 <=, operator 3 =, operator 4 >=, operator 5 >,
    function 1 public.my_cmp(integer, integer);
create conversion public.old_conv for 'LATIN2' to 'UTF8' from iso8859_to_utf8;
